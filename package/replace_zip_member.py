#!/usr/bin/env python3
"""Writes OUT: the ZIP archive IN with the bytes of the member whose name
ends with SUFFIX replaced by those of FILE, and every other member, its
header and its compressed data, copied byte for byte, in the same order.

Usage: replace_zip_member.py IN SUFFIX FILE OUT
"""

import struct
import sys
import zipfile
import zlib

LOCAL_HEADER = struct.Struct("<4s5H3L2H")
CENTRAL_HEADER = struct.Struct("<4s6H3L5H2L")
END_RECORD = struct.Struct("<4s4H2LH")


def deflated(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def main():
    source, suffix, replacement, output = sys.argv[1:5]
    with open(source, "rb") as f:
        archive = f.read()
    with open(replacement, "rb") as f:
        new_data = f.read()
    with zipfile.ZipFile(source) as z:
        members = z.infolist()
    chosen = [m for m in members if m.filename.endswith(suffix)]
    if len(chosen) != 1:
        sys.exit(f"replace_zip_member: {len(chosen)} members of {source} end with {suffix}")

    out = bytearray()
    central = bytearray()
    for member in members:
        offset = member.header_offset
        fields = list(LOCAL_HEADER.unpack_from(archive, offset))
        name_length, extra_length = fields[9], fields[10]
        start = offset + LOCAL_HEADER.size + name_length + extra_length
        header = archive[offset:start]
        data = archive[start:start + member.compress_size]
        if member.flag_bits & 0x08:
            sys.exit(f"replace_zip_member: {member.filename} has a data descriptor")
        crc, compressed_size, size = member.CRC, member.compress_size, member.file_size
        if member is chosen[0]:
            if member.compress_type == zipfile.ZIP_DEFLATED:
                data = deflated(new_data)
            elif member.compress_type != zipfile.ZIP_STORED:
                sys.exit(f"replace_zip_member: {member.filename}: compression {member.compress_type}")
            else:
                data = new_data
            crc, compressed_size, size = zlib.crc32(new_data), len(data), len(new_data)
            fields[6:9] = [crc, compressed_size, size]
            header = LOCAL_HEADER.pack(*fields) + header[LOCAL_HEADER.size:]
        # The member's central record, with its new place and sizes.
        record_at = member_central_offset(archive, member)
        record = list(CENTRAL_HEADER.unpack_from(archive, record_at))
        record[7:10] = [crc, compressed_size, size]
        record[16] = len(out)
        record_end = record_at + CENTRAL_HEADER.size + record[10] + record[11] + record[12]
        central += CENTRAL_HEADER.pack(*record) + archive[record_at + CENTRAL_HEADER.size:record_end]
        out += header + data

    end_at = archive.rindex(b"PK\x05\x06")
    end = list(END_RECORD.unpack_from(archive, end_at))
    end[5], end[6] = len(central), len(out)
    comment = archive[end_at + END_RECORD.size:]
    with open(output, "wb") as f:
        f.write(bytes(out) + bytes(central) + END_RECORD.pack(*end) + comment)


def member_central_offset(archive, member):
    """Where the central directory's record of member starts."""
    end_at = archive.rindex(b"PK\x05\x06")
    end = END_RECORD.unpack_from(archive, end_at)
    at = end[6]
    while at < end_at:
        record = CENTRAL_HEADER.unpack_from(archive, at)
        if record[16] == member.header_offset:
            return at
        at += CENTRAL_HEADER.size + record[10] + record[11] + record[12]
    sys.exit(f"replace_zip_member: no central record for {member.filename}")


if __name__ == "__main__":
    main()
