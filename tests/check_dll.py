#!/usr/bin/env python3
"""Checks the built RyxAop.dll as a file: a 32-bit PE DLL whose export directory names
"RyxAop.dll", exporting exactly the expected plain names, importing only Windows system DLLs,
and carrying the version resource the host reads."""
import struct
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "ntdll.dll"}
EXPECTED_EXPORTS = {
    "PElectro", "Identity", "GetTypOp", "GetValCompo", "GetCompo", "PointCompo", "ImagCompo", "SupImage",
    "AreaCompo", "RInCompo", "MakeCompo", "ChangeCompo", "NumChgCompo", "OpenCompo", "DonneCompo",
    "CtlValCompo", "InfoCompo", "InitParCompo", "CalCompo", "CalOpera", "PrintCompo",
}


class PE:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        machine, nsect, _, _, _, optsize, chars = struct.unpack_from("<HHIIIHH", data, pe + 4)
        assert machine == 0x14C, "not a 32-bit x86 image"
        assert chars & 0x2000, "not a DLL"
        opt = pe + 24
        assert struct.unpack_from("<H", data, opt)[0] == 0x10B, "not PE32"
        self.dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * k) for k in range(16)]
        sect = opt + optsize
        self.sections = []
        for k in range(nsect):
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, sect + 40 * k + 8)
            self.sections.append((va, max(vsize, rsize), raw))

    def off(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("rva outside sections")

    def cstr(self, rva):
        o = self.off(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def exports(self):
        rva, _ = self.dirs[0]
        o = self.off(rva)
        name_rva, _, _, nnames, _, names_rva, _ = struct.unpack_from("<IIIIIII", self.data, o + 12)
        names = [self.cstr(struct.unpack_from("<I", self.data, self.off(names_rva) + 4 * k)[0]) for k in range(nnames)]
        return self.cstr(name_rva), names

    def imports(self):
        rva, _ = self.dirs[1]
        o = self.off(rva)
        dlls = []
        while True:
            fields = struct.unpack_from("<IIIII", self.data, o)
            if not any(fields):
                return dlls
            dlls.append(self.cstr(fields[3]))
            o += 20


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    pe = PE(data)
    failures = []
    dll_name, names = pe.exports()
    if dll_name != "RyxAop.dll":
        failures.append(f"export directory names {dll_name!r}")
    if set(names) != EXPECTED_EXPORTS or len(names) != len(EXPECTED_EXPORTS):
        failures.append(f"exports differ: missing {sorted(EXPECTED_EXPORTS - set(names))}, "
                        f"extra {sorted(set(names) - EXPECTED_EXPORTS)}")
    foreign = [d for d in pe.imports() if d.lower() not in SYSTEM_DLLS]
    if foreign:
        failures.append(f"imports non-system DLLs {foreign}")
    for text in ("FileVersion", "ProductVersion", "FileDescription", "ProductName", "040904E4", "1.0.0.0", "RyxAop"):
        if text.encode("utf-16-le") not in data:
            failures.append(f"version resource lacks {text!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{dll_name}: {len(names)} exports, imports {', '.join(pe.imports())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
