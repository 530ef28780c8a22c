#!/usr/bin/env python3
"""Prepares the project's Wine prefix for programs that open windows (the setup of the tests'
CTest fixture wine_display, and the demo): the faces the players' machines have ("宋体", "微软雅黑") map to the
packaged CJK font, so the skinned texts are drawn instead of silently left out (GDI+ draws
nothing with a face it cannot find).
"""
import os
import subprocess
import sys
import tempfile

from wine_paths import winpath

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run")

SETTINGS = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"宋体"="WenQuanYi Micro Hei"
"微软雅黑"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
"Microsoft YaHei"="WenQuanYi Micro Hei"
"""


def apply():
    with tempfile.NamedTemporaryFile("wb", suffix=".reg", delete=False) as f:
        f.write(b"\xff\xfe" + SETTINGS.replace("\n", "\r\n").encode("utf-16-le"))
        path = f.name
    try:
        result = subprocess.run([WINE_RUN, "regedit", "/S", winpath(path)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return result.returncode
    finally:
        os.remove(path)


if __name__ == "__main__":
    sys.exit(apply())
