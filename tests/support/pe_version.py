"""Reads the version resource of a Windows program from its file on the Linux side, as a
publisher's or a support desk's tools would: the fixed file information (file and product
version) and the strings of its string table (ProductName, FileDescription, ...). Standard
library only; the PE and resource layouts are those of the PE/COFF format."""
import struct

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class NotAProgram(Exception):
    pass


def _resource_section(data):
    """(resource directory bytes' file offset, its RVA, the sections) of a PE file."""
    if data[:2] != b"MZ":
        raise NotAProgram("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotAProgram("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_size == 0:
        return None
    table = optional + optional_size
    mapped = []
    for i in range(sections):
        _, virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
        mapped.append((virtual_address, max(virtual_size, raw_size), raw_offset))
    return resource_rva, mapped


def _file_offset(rva, sections):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise NotAProgram("RVA %#x outside every section" % rva)


def _entries(data, base, offset):
    """(id or None for a named entry, is_directory, target offset) of one resource directory."""
    named, ids = struct.unpack_from("<12xHH", data, base + offset)
    out = []
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        out.append((None if name & 0x80000000 else name, bool(target & 0x80000000), target & 0x7FFFFFFF))
    return out


def _version_block(data, sections):
    found = _resource_section(data)
    if found is None:
        return None
    resource_rva, sections = found
    base = _file_offset(resource_rva, sections)
    for type_id, is_dir, target in _entries(data, base, 0):
        if type_id != RT_VERSION or not is_dir:
            continue
        for _, name_dir, name_target in _entries(data, base, target):
            for _, lang_dir, lang_target in _entries(data, base, name_target) if name_dir else []:
                if lang_dir:
                    continue
                rva, size = struct.unpack_from("<II", data, base + lang_target)
                start = _file_offset(rva, sections)
                return data[start:start + size]
    return None


def _align(offset):
    return (offset + 3) & ~3


def _parse(block, offset=0):
    """One node of the version tree: (key, value bytes, value type, children), and its end."""
    length, value_length, value_type = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    key_end = offset + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[offset + 6:key_end].decode("utf-16-le")
    at = _align(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = block[at:at + value_bytes]
    at = _align(at + value_bytes)
    children = []
    while at < end:
        child, child_end = _parse(block, at)
        children.append(child)
        at = _align(child_end)
    return (key, value, value_type, children), end


def read_version(path):
    """{"file": "a.b.c.d", "product": "a.b.c.d", "strings": {name: text}} of the program at
    path, or None when it has no version resource."""
    with open(path, "rb") as f:
        data = f.read()
    block = _version_block(data, None)
    if block is None:
        return None
    (key, value, _, children), _ = _parse(block)
    if key != "VS_VERSION_INFO" or len(value) < 52:
        raise NotAProgram("not a version resource: %r" % key)
    fields = struct.unpack_from("<13I", value)
    if fields[0] != FIXED_SIGNATURE:
        raise NotAProgram("no fixed file information")

    def text(high, low):
        return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings = {}
    for child_key, _, _, tables in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, entries in tables:
            for name, raw, _, _ in entries:
                strings[name] = raw.decode("utf-16-le").rstrip("\0")
    return {"file": text(fields[2], fields[3]), "product": text(fields[4], fields[5]), "strings": strings}
