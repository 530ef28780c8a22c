#!/usr/bin/env python3
"""DLLs come from the system folder only.

1. The import table of every shipped program names only DLLs that Windows loads from the system
   folder whatever lies beside the program: the known DLLs (KNOWN_DLLS below).
2. Each shipped program started under Wine beside a planted DLL of every name it delay-loads
   (tests/app/planted_dll.c: it records itself and ends the process with 0xD11 when loaded) does
   its work and loads none of them (the entrance also under the name of its working copy). Wine
   takes its own builtin DLL over a DLL in the program's folder unless told otherwise, so every
   run says WINEDLLOVERRIDES=<name>=n,b: Wine then takes a DLL found beside the program first, as
   Windows' search order would. A control program
   that imports the same DLLs the ordinary way shows the planted DLLs caught in these conditions.

Usage: system_dlls_test.py BUILD_BIN (WINEPREFIX set, as scripts/test sets it)."""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile

BIN = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
WINE_BUILTINS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
PLANTED_EXIT = 0xD11 & 0xFF  # as the wine loader hands the exit code to Linux

# The DLLs every Windows version the programs run on (Windows 7 SP1 to Windows 11, x64) loads from
# the system folder only: the values of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs that Windows 7 SP1 and Windows 10 / 11 have in common, and ntdll.dll, which the loader
# maps before any of them. Windows 7 has no gdiplus, combase or shcore among them; Windows 10 and
# 11 have no wininet, urlmon, iertutil, lpk or usp10.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}
SHIPPED = ["launcher.exe", "entrance.exe", "qxupdate.exe", "qxpack.exe", "qxsign.exe"]


def pe_imports(path):
    """The DLL names of a PE file's import table (lower case)."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("%s is not a PE file" % path)
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    import_rva = struct.unpack_from("<I", data, directories + 8)[0]
    table = optional + optional_size
    spans = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in spans:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("RVA %#x outside the sections of %s" % (rva, path))

    names = []
    if import_rva == 0:
        return names
    descriptor = offset(import_rva)
    while True:
        fields = struct.unpack_from("<IIIII", data, descriptor)
        if not any(fields):
            return names
        start = offset(fields[3])
        names.append(data[start:data.index(b"\0", start)].decode("ascii").lower())
        descriptor += 20


def wine_builtin_imports(names):
    """Every DLL that Wine's own builtins among `names` import, directly or through others (lower
    case)."""
    seen, imported, todo = set(), set(), list(names)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        builtin = os.path.join(WINE_BUILTINS, name)
        if os.path.exists(builtin):
            for dependency in pe_imports(builtin):
                imported.add(dependency)
                todo.append(dependency)
    return imported


def planted_names():
    folder = os.path.join(BIN, "planted-dlls")
    return sorted(os.listdir(folder))


def run_planted(program, arguments, names, work, stand_in=None, prepare=None):
    """Runs a copy of the program (under the name stand_in, when given) beside every planted DLL,
    in a folder that prepare(folder) fills first (it gives further environment variables);
    gives (exit code, records of planted DLLs that were loaded, output)."""
    folder = tempfile.mkdtemp(prefix="planted-", dir=work)
    extra = prepare(folder) if prepare else {}
    for name in names:
        shutil.copy(os.path.join(BIN, "planted-dlls", name), os.path.join(folder, name))
    copy = os.path.join(folder, stand_in or os.path.basename(program))
    shutil.copy(program, copy)
    record = os.path.join(folder, "planted_record.txt")
    stems = ",".join(os.path.splitext(name)[0].lower() for name in names)
    env = dict(os.environ)
    env["WINEDLLOVERRIDES"] = "%s=n,b;mscoree,mshtml=" % stems if stems else "mscoree,mshtml="
    env["TROVAN_PLANTED_DLL_RECORD"] = "Z:" + record.replace("/", "\\")
    env.update(extra)
    try:
        done = subprocess.run([WINE_RUN, copy] + arguments(folder), env=env, cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    except subprocess.TimeoutExpired:
        return None, [], "did not end within two minutes (a box waiting?)"
    loaded = []
    if os.path.exists(record):
        with open(record, "rb") as f:
            loaded = f.read().decode("utf-16-le", "replace").split("\r\n")
    return done.returncode, [line for line in loaded if line], done.stdout.decode("utf-8", "replace")


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def entrance_folder(package):
    """prepare() of an entrance run: a launcher folder whose launcher is the game stub (it ends at
    once: its stop file is there already), the login and that launcher handed over as the real
    launcher hands them, and launcher.tmp when given."""
    def prepare(folder):
        launcher = os.path.join(folder, "launcher.exe")
        shutil.copy(os.path.join(BIN, "zorn_game_stub.exe"), launcher)
        stop = os.path.join(folder, "stub_stop.txt")
        open(stop, "w").close()
        if package is not None:
            with open(os.path.join(folder, "launcher.tmp"), "wb") as f:
                f.write(package)
        return {"ZORN_RESTART_LOGIN": base64.b64encode(b"token=a source=b sid= fcext=").decode("ascii"),
                "ZORN_RESTART_LAUNCHER": winpath(launcher), "ZORN_STUB_STOP": winpath(stop)}
    return prepare


def main():
    failures = []
    checks = 0

    # 1. The import tables.
    for program in SHIPPED:
        checks += 1
        outside = [name for name in pe_imports(os.path.join(BIN, program)) if name not in KNOWN_DLLS]
        if outside:
            failures.append("%s imports %s, which Windows looks for beside it first" % (program, ", ".join(outside)))

    work = tempfile.mkdtemp(prefix="trovan-system-dlls-")
    try:
        names = planted_names()
        # The control: imported the ordinary way, a planted DLL is loaded and caught.
        checks += 1
        code, loaded, output = run_planted(os.path.join(BIN, "planted-dll-importer.exe"), lambda folder: [], names,
                                           work)
        if code != PLANTED_EXIT or not loaded:
            failures.append("the control program did not load a planted DLL (exit %d, records %r): the planted "
                            "DLLs or the Wine settings do not catch a program that imports them" % (code, loaded))

        game = os.path.join(work, "game")
        os.makedirs(game)
        with open(os.path.join(game, "a.txt"), "wb") as f:
            f.write(b"a")
        runs = [
            # The launcher without a login: GDI+ comes up before it looks at its arguments.
            ("launcher.exe", None, lambda folder: [], 0, None),
            # The entrance after a launcher update with nothing to install: it starts the launcher.
            ("entrance.exe", None, lambda folder: [], 0, entrance_folder(None)),
            # The same program as the working copy it runs as (launcher.update\run\entrance-N.exe).
            ("entrance.exe", "entrance-1.exe", lambda folder: [], 0, entrance_folder(None)),
            # The resource update without windows, against an address where nothing answers.
            ("qxupdate.exe", None,
             lambda folder: [winpath(folder), winpath(folder), "http://127.0.0.1:9/config/qx_config.txt",
                             "--attempt-pause-ms", "0"], 3, None),
            ("qxpack.exe", None, lambda folder: [winpath(game), "-", winpath(os.path.join(folder, "out")),
                                                 "http://cdn.example.com/zorn"], 0, None),
        ]
        for program, stand_in, arguments, expected, prepare in runs:
            checks += 1
            # Names Wine's own builtins that the program imports import themselves (Wine's user32
            # imports version.dll; on Windows user32 is a known DLL, whose imports come from the
            # system folder) cannot be planted for it under Wine: they would be loaded before
            # the program runs, whatever it does.
            closure = wine_builtin_imports(pe_imports(os.path.join(BIN, program)))
            plantable = [name for name in names if name.lower() not in closure]
            code, loaded, output = run_planted(os.path.join(BIN, program), arguments, plantable, work, stand_in,
                                               prepare)
            label = "%s%s beside %s" % (program, " as %s" % stand_in if stand_in else "", ", ".join(plantable))
            if loaded:
                failures.append("%s loaded %r" % (label, loaded))
            elif code != expected:
                failures.append("%s ended with %s instead of %d: %s" % (label, code, expected, output[-400:]))
            skipped = sorted(set(names) - set(plantable))
            if skipped:
                print("%s: not planted under Wine, which imports them itself: %s" % (program, ", ".join(skipped)))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
