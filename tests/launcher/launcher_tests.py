#!/usr/bin/env python3
"""The real launcher.exe doing its job under Wine and Xvfb: the fault server as the notice service,
nginx as the CDN, the game stub as the game. The launcher's windows and boxes are read from
outside (their window texts, in order), and clicked with real input.
Usage: launcher_tests.py --bin BUILD_BIN CASE [--shots DIR] [--own-display]
--own-display runs the case in a network namespace with an X server of its own (it fails where
the machine gives no namespaces): CTest then runs the cases beside each other and beside the
other window tests.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, SUPPORT)
from launcher_session import (CLOSE_BUTTON, MINIMIZE_BUTTON, NOTICE_PORT, QUICK_ATTEMPTS, SHARE_UNC, STATUS_LABEL,  # noqa: E402
                              SKIPPED, TIPS_LABEL, Session,
                              format_size, in_namespace, login_data, md5_hex, namespaces_available,
                              run, stop_stub, stub_record, wait_for, winpath, WINE_RUN)
from window_driver import (Failure, check, glide, load_png, move_to, press, release,  # noqa: E402
                           save_crop, screenshot)
from pe_version import read_version  # noqa: E402

BIN = None
SHOTS = None
KiB = 1024
MiB = 1024 * KiB
GiB = 1024 * MiB

# What the status line shows, in the order of a fresh install.
INITIALIZING = "游戏初始化中..."
REQUESTING = "获取游戏更新地址..."
LOCAL_CHECK = "开始校验本地资源..."
LOCAL_CHECKED = "校验本地资源完成..."
COMPARING = "开始比对服务器资源..."
COMPARED = "比对服务器资源完成..."
GAME_UPDATE = "美女指挥官正在为您调配游戏资源..."
READY = "资源更新完成,准备启动游戏."
# The speed line; its sizes stay empty until the first bytes of the run are counted.
SPEED_LINE = re.compile(r"资源更新中,速度:(.+)/秒,预计:(.+)\(((.+)/(.+))?\)")
WAITING_FOR_GAME = "等待游戏结束..."
PARSE_FAILED = "无法完成游戏资源更新，解析失败!"
ENCOURAGEMENTS = [line.rstrip("\n") for line in open(os.path.join(SUPPORT, "encouragements.txt"),
                                                      encoding="utf-8") if line.strip()]


def data(seed, size):
    """Incompressible content, the same for the same seed."""
    generator = random.Random(seed)
    return generator.randbytes(size)


def collapse(statuses):
    """The status texts with runs of speed lines shown as one "<speed line>"."""
    out = []
    for text in statuses:
        name = "<speed line>" if SPEED_LINE.fullmatch(text) else text
        if not out or out[-1] != name or name != "<speed line>":
            out.append(name)
    return out


# A token no file holds by chance, with the "+", "/", "=" and "%" a web page may hand over: the
# login searches look for it, its base64 and its percent-encoded forms.
TOKEN = "Zt7+q/W=k%52u"


def login_arguments():
    return "token=%s source=web" % TOKEN


# A line of the launcher's and the entrance's logs: local time, thread, what happened.
LOG_LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (.*)")


def log_texts(root, name="launcher.log"):
    """What the lines of logs\\NAME in the launcher folder say, in order; every line must carry its
    time and thread."""
    path = os.path.join(root, "logs", name)
    check(os.path.exists(path), "no %s in %s" % (name, os.path.join(root, "logs")))
    with open(path, encoding="utf-8-sig", newline="") as f:
        text = f.read()
    check(text.endswith("\r\n"), "%s does not end with a whole line" % name)
    texts = []
    for line in text[:-2].split("\r\n"):
        match = LOG_LINE.fullmatch(line)
        check(match, "%s: a line without its time and thread: %r" % (name, line))
        texts.append(match.group(1))
    return texts


def check_milestones(texts, milestones, what):
    """Each pattern (a regular expression searched in a line) is found in a line after the line
    of the one before it."""
    at = 0
    for pattern in milestones:
        found = next((i for i in range(at, len(texts)) if re.search(pattern, texts[i])), None)
        check(found is not None, "%s: no line matching %r after line %d; the log:\n%s" %
              (what, pattern, at, "\n".join(texts)))
        at = found + 1


def check_no_login(root, token=TOKEN, source="web"):
    """No form of the login (the token, the restart's base64 login text, their percent-encoded
    forms) in any file under the launcher folder (its logs included), in %TEMP% or in the
    registry."""
    search = subprocess.run([WINE_RUN, os.path.join(BIN, "login-search.exe"), token, source, "", "", winpath(root)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(search.returncode == 0, "login-search: %s" % search.stdout.decode("utf-8", "replace"))


def built_version():
    """The file version of the built launcher.exe, read from its version resource."""
    version = read_version(os.path.join(BIN, "launcher.exe"))
    check(version is not None, "launcher.exe has no version resource")
    return version["file"]


def version_entries(root):
    """name -> md5 of the version.txt in root."""
    entries = {}
    with open(os.path.join(root, "version.txt"), encoding="utf-8-sig") as f:
        for line in f.read().splitlines():
            fields = line.split("=")
            if len(fields) >= 2:
                entries[fields[0]] = fields[1]
    return entries


def resource_hash(root):
    entries = version_entries(root)
    return md5_hex("".join(entries[name] for name in sorted(entries)).encode("ascii"))


def shot(name, rect, margin=24):
    if SHOTS:
        save_crop(os.path.join(SHOTS, name), rect, margin)


# ---------------------------------------------------------------------------------------------
# Cases

def case_fresh_install():
    """Nothing installed: every status in order, the bar moving, the game stub started in game\\
    with the game's command line, version.txt listing every file, the launcher gone with 0."""
    with Session(BIN) as s:
        files = {"data\\maps.bin": data(1, 1200 * KiB), "readme.txt": b"Zorn\r\n"}
        address = s.pack("fresh", s.game_folder("game_v1", files), slow=True)
        s.answer_notice({"PCPackageURL": address})
        root = s.folder("Zorn Launcher")
        launcher = s.launcher(s.install_launcher(root), login_arguments())

        # The bar grows while the speed line runs.
        launcher.wait_status(lambda t: SPEED_LINE.fullmatch(t), "a speed line")
        _, background, foreground = launcher.main_windows()
        bar = (foreground["rect"][0] + 22, foreground["rect"][1] + 202, 516, 14)
        widths = []
        for _ in range(40):
            widths.append(bar_fill_width(bar))
            if len(set(w for w in widths if w > 0)) >= 2 or launcher.exited():
                break
            time.sleep(0.5)
        if SHOTS and not launcher.exited():
            shot("launcher_downloading.png", background["rect"], 16)
        launcher.expect_end("GameStarted")
        filled = [w for w in widths if w > 0]
        check(len(filled) >= 2 and filled == sorted(filled) and filled[-1] > filled[0],
              "the bar did not grow: %r" % widths)

        expected = [INITIALIZING, REQUESTING, LOCAL_CHECK, LOCAL_CHECKED, COMPARING, COMPARED,
                    GAME_UPDATE, "<speed line>", READY]
        check(collapse(launcher.statuses()) == expected,
              "status texts %r, expected %r" % (collapse(launcher.statuses()), expected))
        sizes = [SPEED_LINE.fullmatch(t).group(5) for t in launcher.statuses()
                 if SPEED_LINE.fullmatch(t) and SPEED_LINE.fullmatch(t).group(3)]
        total = sum(entry[3] for entry in s.configuration("fresh").values())
        check(set(sizes) == {format_size(total)}, "total sizes %r, expected %s" % (set(sizes), format_size(total)))

        # The game, from its own folder, with the launcher's command line for it.
        game = os.path.join(root, "game", "zorn_game.exe")
        record = wait_for(lambda: stub_record(game), "the game to start")
        body = json.loads(bytes.fromhex(s.notice_requests()[0]["body_hex"]).decode("utf-8"))
        device = body["deviceID"]
        check(re.fullmatch(r"([0-9A-F]{32})?", device), "device identifier %r" % device)
        module = winpath(os.path.join(root, "launcher.exe"))
        expected_line = "%s ENTRANCE=%s DEVICE_ID=%s RESOURCE_HASH=%s LOGIN_DATA=%s" % (
            winpath(game), module.replace("\\", "/"), device, resource_hash(root),
            login_data("token=%s,sid=,source=web,fcext=" % TOKEN))
        check(record[0] == expected_line, "game command line %r, expected %r" % (record[0], expected_line))
        check(record[1] == winpath(os.path.join(root, "game")), "game folder %r" % record[1])
        stop_stub(game)

        installed = version_entries(root)
        check(set(installed) == set(files) | {"zorn_game.exe"}, "version.txt lists %r" % sorted(installed))
        for name, content in files.items():
            with open(os.path.join(root, "game", name.replace("\\", "/")), "rb") as f:
                check(f.read() == content, name + " differs")
            check(installed[name] == md5_hex(content), "digest of " + name)

        # The log tells the whole update in order, and holds no form of the login.
        version = re.escape(built_version())
        check_milestones(log_texts(root), [
            r"^launcher start: version %s, process \d+, command line: \"[^\"]*launcher\.exe\" token=\*\*\*\*\* "
            r"source=web$" % version,
            r"^start: another launcher running no, after a self-update no, game running no: window shown$",
            r"^notice request: version %s, after 0 retries$" % version,
            r"^notice answer from 127\.0\.0\.1:8001: status 200, \d+ bytes, result 1, package address host "
            r"127\.0\.0\.1:%d, 0 address alternatives" % s.cdn_port,
            r"^update starts: configuration from host 127\.0\.0\.1:%d \(after 0 retries\)$" % s.cdn_port,
            r"^configuration 127\.0\.0\.1:%d: result 200, \d+ bytes, length announced and received yes, "
            r"state \d+, 3 entries$" % s.cdn_port,
            r"^plan: 3 game and 0 launcher files listed; fetch 0 launcher and 3 game files, %d bytes; remove 0 game "
            r"files" % total,
            r"^disk check: %d bytes to fetch onto Z:\\: enough free space$" % total,
            r"^batch of game files starts: 3 files$",
            r"^batch of game files ended with 200 \(every file in place\)$",
            r"^game start: .*zorn_game\.exe ENTRANCE=.+ DEVICE_ID=\S* RESOURCE_HASH=\S+ LOGIN_DATA=\*\*\*\*\* "
            r"in .*game\\?: started$",
            r"^launcher end: GameStarted, exit code 0$",
        ], "launcher.log")
        check_no_login(root)


def case_notice_from_nginx():
    """The notice answered by nginx with the server block a publisher runs in production
    (notice_service.py --nginx-server-block): the launcher takes the release it names, installs
    it and starts the game."""
    with Session(BIN, notice="nginx") as s:
        files = {"data\\maps.bin": data(3, 300 * KiB), "readme.txt": b"Zorn from nginx\r\n"}
        address = s.pack("release", s.game_folder("game_nginx", files))
        notice = s.serve_notice_from_nginx(["--package-url", address, "--code", "127.0.0.1|localhost"])
        root = s.folder("Zorn Launcher")
        launcher = s.launcher(s.install_launcher(root), login_arguments())
        launcher.expect_end("GameStarted")
        requests = notice.requests()
        check(len(requests) == 1 and requests[0][0].startswith("POST /notice_upgrade?t=") and requests[0][1] == "200",
              "notice requests %r" % requests)
        check(any(r.startswith("/release/config/qx_config.txt?") for r in s.cdn_requests()),
              "the configuration was not fetched: %r" % s.cdn_requests())
        game = os.path.join(root, "game", "zorn_game.exe")
        wait_for(lambda: stub_record(game), "the game to start")
        stop_stub(game)
        installed = version_entries(root)
        for name, content in files.items():
            with open(os.path.join(root, "game", name.replace("\\", "/")), "rb") as f:
                check(f.read() == content, name + " differs")
            check(installed.get(name) == md5_hex(content), "digest of " + name)


def bar_fill_width(bar):
    """How far from the left the progress bar's middle row is lit by the fill picture."""
    x, y, w, h = bar
    screen = screenshot()
    row = y + 3
    lit = 0
    for i in range(w):
        r, g, b = screen.rgb(x + i, row)
        if r > 120 and r > b + 40:
            lit = i + 1
    return lit


def case_notice_parse_failed():
    """Notice answer that is not JSON: label and box say so; "重试" sends the same request again;
    "退出" ends the launcher."""
    with Session(BIN) as s:
        s.answer_notice("<html>maintenance</html>", times=2)
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments())
        box = launcher.box()
        check(box["text"] == PARSE_FAILED and box["buttons"] == ["重试", "退出"], "box %r" % box)
        check(launcher.statuses()[-1] == PARSE_FAILED, "status %r" % launcher.statuses()[-1:])
        if SHOTS:
            _, background, _ = launcher.main_windows()
            shot("launcher_error_box.png", background["rect"], 16)
        launcher.answer_box("重试", PARSE_FAILED)
        wait_for(lambda: len(s.notice_requests()) == 2, "a second notice request")
        first, second = ([json.loads(bytes.fromhex(r["body_hex"]).decode("utf-8")) for r in s.notice_requests()])
        for body in (first, second):
            check(re.fullmatch(r"[0-9]+", body.pop("Timestamp")), "time stamp of %r" % body)
        check(first == second, "the retry asked differently: %r / %r" % (first, second))
        # The file version of its own version resource, never "0.0.0.0".
        check(first["version"] == built_version() != "0.0.0.0" and first["packagename"] == "com.koltra.zorn.pc.flash" and
              first["channel_id"] == "100008" and first["language"] == "Chinese", "request %r" % first)
        launcher.answer_box("退出", PARSE_FAILED, after=box)
        launcher.expect_end("NoticeQuit")
        check(len(s.notice_requests()) == 2, "requests after 退出")


def case_address_alternatives():
    """The n-th "重试" makes a later good answer use the n-th alternative of its list, the last
    once the list is exhausted: after one retry the CDN sees beta, after five gamma."""
    with Session(BIN) as s:
        game = s.game_folder("game", {"a.bin": data(2, 4 * KiB)})
        for tree in ("beta", "gamma"):
            s.pack(tree, game)
        good = {"PCPackageURL": s.cdn_url + "alpha/config/qx_config.txt", "Code": "alpha|beta|gamma"}
        for retries, tree in ((1, "beta"), (5, "gamma")):
            before = len(s.cdn_requests())
            s.answer_notice("not json", times=retries)
            s.answer_notice(good)
            root = s.folder("L" + tree)
            launcher = s.launcher(s.install_launcher(root), login_arguments())
            box = None
            for _ in range(retries):
                box = launcher.answer_box("重试", PARSE_FAILED, after=box)
            launcher.expect_end("GameStarted")
            asked = [r for r in s.cdn_requests()[before:] if "/config/" in r and ".minisig" not in r]
            check(len(asked) == 1 and asked[0].startswith("/%s/config/qx_config.txt?r=" % tree),
                  "configuration requests %r after %d retries" % (asked, retries))
            stop_stub(os.path.join(root, "game", "zorn_game.exe"))


# The cache offer after a failed batch, as the player answers it: (what, an earlier release
# installed (game\a.bin and its record in version.txt), the answer to the offer or None where no
# offer may come, version.txt afterwards).
CACHE_OFFER = "删除本地缓存资源后重试"
CACHE_OFFER_ROWS = [
    ("the offer accepted", True, "确定", "deleted"),
    ("the offer declined", True, "退出", "kept"),
    ("no version.txt: no offer", False, None, "absent"),
]
OLD_A_BIN = data(2, 6 * KiB)


def case_package_404():
    """The package data answers 404: "加载服务器资源失败_Code:…"; "退出" brings the cache offer
    when version.txt exists: its "确定" deletes version.txt, its "退出" keeps it; without a
    version.txt the launcher ends without a second box. The launcher's test build pauses briefly
    between the attempts, which are as many as launcher.exe makes."""
    with Session(BIN) as s:
        address = s.pack("gone", s.game_folder("game", {"a.bin": data(3, 8 * KiB)}))
        for folder, _, files in os.walk(os.path.join(s.cdn_root, "gone")):
            for name in files:
                if name == "qx_game.qxpkg":
                    os.remove(os.path.join(folder, name))
        for index, (what, with_version, answer, afterwards) in enumerate(CACHE_OFFER_ROWS):
            print("cache offer: %s" % what, flush=True)
            root = s.folder("L%d" % index)
            manifest = os.path.join(root, "version.txt")
            if with_version:
                os.makedirs(os.path.join(root, "game"))
                with open(os.path.join(root, "game", "a.bin"), "wb") as f:
                    f.write(OLD_A_BIN)
                with open(manifest, "w", newline="\r\n") as f:
                    f.write("a.bin=%s\n" % md5_hex(OLD_A_BIN))
            s.answer_notice({"PCPackageURL": address})
            launcher = s.launcher(s.install_launcher(root, test_hooks=True), login_arguments(), QUICK_ATTEMPTS)
            # Every range request is tried ten times. The code is the batch's: after a 404 the
            # file's processor refuses the empty attempt, so it reads -3.
            box = launcher.box(timeout=180)
            text = box["text"]
            check(re.fullmatch(r"加载服务器资源失败_Code:-?[0-9]+", text) and box["buttons"] == ["重试", "退出"],
                  "%s: box %r" % (what, box))
            check(any("/1/qx_game.qxpkg" in r for r in s.cdn_requests()), "no package data was asked for")
            check(launcher.statuses()[-1] == text, "status %r" % launcher.statuses()[-1:])
            launcher.answer_box("退出", text)
            if answer is not None:
                launcher.answer_box(answer, CACHE_OFFER, after=box)
            else:
                # Either the launcher ends, or a second box shows up (the fault).
                wait_for(lambda: launcher.exited() or CACHE_OFFER in [t["text"] for t in launcher.texts()],
                         "the launcher to end after 退出")
                check(CACHE_OFFER not in [t["text"] for t in launcher.texts()],
                      "%s: the cache offer was shown" % what)
            launcher.expect_end("UpdateErrorQuit")
            if afterwards == "kept":
                # The failed batch gave the file it never replaced its record back.
                check(os.path.exists(manifest) and version_entries(root) == {"a.bin": md5_hex(OLD_A_BIN)},
                      "%s: version.txt is %r" % (what, os.path.exists(manifest) and version_entries(root)))
            else:
                check(not os.path.exists(manifest), "%s: version.txt is there" % what)
            if index > 0:
                continue

            # Every attempt of the failed range, why it was repeated, the batch's code, the boxes
            # and the player's answers, the end; and no form of the login.
            package = r"127\.0\.0\.1:%d/gone/1/qx_game\.qxpkg\?t=\d+ range \d+\+\d+" % s.cdn_port
            # The attempts stop after the tenth, or earlier once a minute has passed without data.
            check_milestones(log_texts(root), [
                r"^plan: 2 game and 0 launcher files listed; fetch 0 launcher and 2 game files",
                r"^batch of game files starts: 2 files$",
                r"^request GET %s: attempt 1 of 10 failed with -?\d+, HTTP status 404, win32 error 0, 0 bytes received; "
                r"trying again after the pause$" % package,
                r"^request GET %s: attempt 2 of 10 failed with -?\d+, HTTP status 404, " % package,
                r"^request GET %s: attempt 10 of 10 failed with -?\d+, HTTP status 404, win32 error 0, 0 bytes "
                r"received; no attempt left$" % package,
                r"^file (a\.bin|zorn_game\.exe) \(package folder 1, range \d+\+\d+\) failed with -?\d+",
                r"^batch of game files ended with -?\d+ \(the codes of its failed requests, ORed\)$",
                r"^box: %s$" % re.escape(text),
                r"^box answered: 退出$",
                r"^cache offer accepted: version\.txt deleted$",
                r"^launcher end: UpdateErrorQuit, exit code 0$",
            ], "launcher.log")
            check_no_login(root)


# The small drive's shortfall box, as the player meets it: (what, whether the drive goes away
# while the box waits).
SMALL_DRIVE_ROWS = [
    ("确定 measures again, 取消 ends the launcher", False),
    ("the drive went away while the box waited: its free space cannot be read", True),
]


def case_disk_full():
    """Less free space than the download needs on the launcher's drive (a small drive T:): the
    shortfall with the drive's root; "确定" measures again and shows it again, "取消" ends the
    launcher; when the drive has gone meanwhile, "确定" shows "无法完成下载，没有成功获取磁盘大小!"
    and the launcher ends. Nothing is downloaded either way."""
    if not in_namespace():
        print("skipped: the small drive needs a namespace of its own (root and unshare)")
        return SKIPPED
    launcher_size = os.path.getsize(os.path.join(BIN, "launcher.exe"))
    for index, (what, lose) in enumerate(SMALL_DRIVE_ROWS):
        print("small drive: %s" % what, flush=True)
        with Session(BIN, small_drive_bytes=launcher_size + 2 * MiB) as s:
            tree = "big%d" % index
            address = s.pack(tree, s.game_folder("game", {"big.bin": data(4, 5 * MiB)}))
            s.answer_notice({"PCPackageURL": address})
            launcher = s.launcher(s.install_launcher(os.path.join(s.drive, "L")), login_arguments())
            box = launcher.box()
            needed = sum(entry[3] for entry in s.configuration(tree).values())
            expected = "T:\\磁盘空间不足，无法完成此次更新，请确保释放出%s空间后继续" % format_size(
                needed - disk_free(s.drive))
            check(box["text"] == expected and box["buttons"] == ["确定", "取消"],
                  "%s: box %r, expected %r" % (what, box, expected))
            if lose:
                s.lose_small_drive()
                launcher.answer_box("确定", expected)
                launcher.answer_box("确定", "无法完成下载，没有成功获取磁盘大小!", after=box)
                launcher.expect_end("DiskSpaceUnknown")
            else:
                launcher.answer_box("确定", expected)
                launcher.answer_box("取消", expected, after=box)
                launcher.expect_end("DiskSpaceDeclined")
            check(not os.path.exists(os.path.join(s.drive, "L", "game")), "%s: something was downloaded" % what)
            check(not any("qx_game.qxpkg" in r for r in s.cdn_requests()), "%s: package data was asked for" % what)


LONGEST_RANGE = 2 ** 31 - 1  # the longest range a configuration line may ask for
SHORTFALL = re.compile(r"Z:\\磁盘空间不足，无法完成此次更新，请确保释放出([0-9.]+)G空间后继续")


def case_disk_shortfall():
    """A signed release whose files need more than the free space of the launcher's own drive
    (any machine's: no small drive needed): the shortfall with the drive's root; "确定" measures
    again, "取消" ends the launcher; nothing is downloaded."""
    with Session(BIN) as s:
        address = s.pack("huge", s.game_folder("game", {"a.bin": data(12, 4 * KiB)}))
        config = os.path.join(s.cdn_root, "huge", "config", "qx_config.txt")
        # Z: is the root of the Linux file system; the launcher measures the drive of its folder.
        free_before = disk_free("/")
        with open(config, encoding="utf-8-sig") as f:
            lines = f.read().splitlines()
        fields = lines[0].split("=")
        for number in range(free_before // LONGEST_RANGE + 2):
            lines.append("=".join(["huge_%05d.bin" % number] + fields[1:4] + [str(LONGEST_RANGE)] + fields[5:]))
        with open(config, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        s.sign(config)
        needed = sum(entry[3] for entry in s.configuration("huge").values())
        s.answer_notice({"PCPackageURL": address})
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments())
        box = launcher.box()
        free_after = disk_free("/")
        shown = SHORTFALL.fullmatch(box["text"])
        check(shown and box["buttons"] == ["确定", "取消"], "box %r" % box)
        # Other tests write to the same disk meanwhile: the shortfall lies between the two readings.
        low, high = (needed - max(free_before, free_after)) / GiB, (needed - min(free_before, free_after)) / GiB
        check(low - 0.01 <= float(shown.group(1)) <= high + 0.01,
              "shortfall %sG, expected between %.2fG and %.2fG" % (shown.group(1), low, high))
        launcher.answer_box("确定")
        second = launcher.box(after=box)
        check(SHORTFALL.fullmatch(second["text"]), "after 确定: %r" % second)
        launcher.answer_box("取消", after=box)
        launcher.expect_end("DiskSpaceDeclined")
        check(not os.path.exists(os.path.join(s.folder("L"), "game")), "something was downloaded")
        check(not any("qx_game.qxpkg" in r for r in s.cdn_requests()), "package data was asked for")


def disk_free(path):
    """The free bytes Wine reports for the drive of a Linux folder (those a program may use)."""
    stat = os.statvfs(path)
    return stat.f_bavail * stat.f_frsize


SLOW_DOWNLOAD_HINT = "下载提示:\r\n当前下载进度缓慢,可手动关闭此窗口后再试！"
WAITING_COUNT = re.compile(r".*\[等待网络中\.\.\((\d+)\)S\].*")
TIPS_COLOUR = (0xA0, 0xB9, 0xD6)


def tips_texts(launcher, label):
    """The texts set on the tips label, in order (a box's second button has the label's id)."""
    return [t["text"] for t in launcher.texts() if int(t["hwnd"]) == int(label["hwnd"])]


def tips_on_screen(label):
    """The tips label's pixels as the screen shows them, and how many are drawn in its text
    colour."""
    screen = screenshot()
    x, y, w, h = label["rect"]
    pixels = [screen.rgb(x + i, y + j) for j in range(h) for i in range(w)]
    ink = sum(1 for p in pixels if sum(abs(c - t) for c, t in zip(p, TIPS_COLOUR)) < 60)
    return pixels, ink


def case_tips_and_slow_download():
    """The tips label shows a tip from the start; once the speed line has counted twenty seconds
    without bytes it shows the slow-download hint, and when bytes flow again a new tip: each seen
    on the screen in the tips colour, not only set as the label's text."""
    with Session(BIN) as s:
        address = s.pack("tips", s.game_folder("game_tips", {"a.bin": data(14, 512 * KiB)}, with_game=False))
        # One request. Its first attempt brings 64 KiB and stalls until the launcher's receive
        # time-out (30 s). The second, after the pause, answers nothing for 10 s (no progress
        # from the first bytes on for some 45 s, well inside the minute after which a request
        # without progress is given up), then brings 128 KiB, stalls 3 s, and brings the rest:
        # the speed line sees bytes flow again.
        package = "/tips/1/qx_game.qxpkg"
        address = s.move_to_notice_service("tips", address, [
            {"path": package, "stall_after": 64 * KiB, "stall_ms": 40000},
            {"path": package, "silent_ms": 10000, "stall_after": 128 * KiB, "stall_ms": 3000}])
        s.answer_notice({"PCPackageURL": address})
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments())
        _, _, foreground = wait_for(lambda: all(launcher.main_windows()) and launcher.main_windows()[2]["visible"]
                                    and launcher.main_windows(), "the launcher's windows")
        label = next(c for c in foreground["children"] if c["id"] == TIPS_LABEL)
        first_tip = tips_texts(launcher, label)[0]
        check(first_tip and first_tip != SLOW_DOWNLOAD_HINT, "the first tip %r" % first_tip)
        tip_pixels, tip_ink = wait_for(lambda: (lambda shot: shot[1] >= 100 and shot)(tips_on_screen(label)),
                                       "the tip on the screen")

        wait_for(lambda: SLOW_DOWNLOAD_HINT in tips_texts(launcher, label), "the slow-download hint", timeout=120)
        texts = launcher.texts()
        hint_at = next(i for i, t in enumerate(texts) if int(t["hwnd"]) == int(label["hwnd"]) and
                       t["text"] == SLOW_DOWNLOAD_HINT)
        counts = [int(WAITING_COUNT.fullmatch(t["text"]).group(1)) for t in texts[:hint_at]
                  if t["id"] == STATUS_LABEL and WAITING_COUNT.fullmatch(t["text"])]
        check(counts and counts[-1] == 20, "the hint came after the waiting counts %r" % counts[-5:])
        # The text is recorded as it is set; the screen shows it once the label has painted.
        # The hint is set again every second while nothing arrives, for some 15 s more.
        seen = []

        def hint_drawn():
            hint_pixels, hint_ink = tips_on_screen(label)
            changed = sum(1 for a, b in zip(tip_pixels, hint_pixels) if a != b)
            seen[:] = [hint_ink, changed]
            return hint_ink >= 100 and changed >= 100

        wait_for(hint_drawn, lambda: "the hint on the screen: %r pixels in the tips colour and changed" % seen,
                 timeout=10)
        print("tips label on the screen: tip %d, hint %d pixels in the tips colour, %d changed" % (tip_ink, seen[0], seen[1]))
        if SHOTS:
            shot("launcher_slow_download_hint.png", foreground["rect"], 16)

        # Bytes flow again: a new tip. Without a game in the package the launcher ends with the
        # start's box.
        launcher.answer_box("确定", "启动失败，错误代码:2")
        launcher.expect_end("GameStartFailed")
        after = tips_texts(launcher, label)
        last_hint = len(after) - 1 - after[::-1].index(SLOW_DOWNLOAD_HINT)
        check(after[last_hint + 1:], "no tip after the hint: %r" % after[-3:])


def case_reboot_waits_for_the_game():
    """Started after a self-update while the game runs: "等待游戏结束..." until it ends, then one
    notice request."""
    with Session(BIN) as s:
        root = s.folder("L")
        game = os.path.join(root, "game", "zorn_game.exe")
        s.start_stub(game)
        s.answer_notice("not json")
        launcher = s.launcher(s.install_launcher(root), "LAUNCHER_REBOOT=TRUE LOGIN_DATA=" +
                              login_data("token=a source=b"))
        # The game watch looks every half second; three looks with the game still there.
        wait_for(lambda: launcher.statuses().count(WAITING_FOR_GAME) >= 3,
                 lambda: "the launcher to wait for the game; statuses %r" % launcher.statuses())
        check(s.notice_requests() == [], "asked the notice service while the game ran")
        stop_stub(game)
        box = launcher.box()
        check(box["text"] == PARSE_FAILED, "box %r" % box)
        check(len(s.notice_requests()) == 1, "%d notice requests" % len(s.notice_requests()))
        statuses = launcher.statuses()
        check(statuses[statuses.index(REQUESTING) - 1] == WAITING_FOR_GAME, "statuses %r" % statuses)
        launcher.answer_box("退出", PARSE_FAILED)
        launcher.expect_end("NoticeQuit")
        check(len(s.notice_requests()) == 1, "%d notice requests" % len(s.notice_requests()))


def case_close_button():
    """The close button asks with an encouragement: "取消" keeps the download running; "退出"
    saves version.txt with what was stored and ends the launcher, and starts the App Paths client
    that another program planted in the player's registry only when the launcher's token is not
    elevated. Wine gives the programs it starts an elevated token, so here the client must not
    start: the launcher ends and no process of the client's file is there."""
    with Session(BIN) as s:
        # Files land when their package file's request ends: four small ones in one package
        # file, stored within seconds, and a big one in another that takes minutes.
        files = {"a_%d.bin" % i: data(10 + i, 300 * KiB) for i in range(4)}
        files["b_big.bin"] = data(20, 12 * MiB)
        address = s.pack("slow", s.game_folder("game", files), slow=True, options=["--folder-mib", "1"])
        s.answer_notice({"PCPackageURL": address})
        client = os.path.join(s.work, "Client", "Tessara.exe")
        os.makedirs(os.path.dirname(client))
        shutil.copy(os.path.join(BIN, "zorn_game_stub.exe"), client)
        s.probe.ask(cmd="app-path", value=winpath(client))
        try:
            root = s.folder("L")
            launcher = s.launcher(s.install_launcher(root), login_arguments())
            launcher.wait_status(lambda t: SPEED_LINE.fullmatch(t), "a speed line")
            _, _, foreground = launcher.main_windows()
            close = next(c for c in foreground["children"] if c["id"] == CLOSE_BUTTON)
            token = s.probe.ask(cmd="elevation", pid=launcher.pid)
            check(token["ok"], "the launcher's token: %r" % token)

            launcher.click(close, foreground)
            box = launcher.box()
            check(box["text"] in ENCOURAGEMENTS and box["buttons"] == ["退出", "取消"], "question %r" % box)
            lines = len(launcher.statuses())
            launcher.answer_box("取消")
            wait_for(lambda: len([t for t in launcher.statuses()[lines:] if SPEED_LINE.fullmatch(t)]) >= 2,
                     "the download to go on after 取消")
            check(not launcher.exited() and stub_record(client) is None, "取消 did more than close the box")

            wait_for(lambda: os.path.exists(os.path.join(root, "game", "a_3.bin")), "the small files stored")
            launcher.click(close, foreground)
            box = launcher.answer_box("退出", after=box)
            check(box["text"] in ENCOURAGEMENTS, "question %r" % box)
            launcher.expect_end("PlayerClosed")
            clients = [p["pid"] for p in s.probe.ask(cmd="processes")["processes"]
                       if p["exe"].lower() == s.winpath(client).lower()]
            if token["elevated"]:
                # The launcher would have made the client's process before it ended.
                check(clients == [] and stub_record(client) is None,
                      "an elevated launcher started the App Paths client %r" % clients)
            else:
                # The launcher ends as soon as it has started the client, which may not have
                # written its record yet.
                wait_for(lambda: stub_record(client) is not None, "the App Paths client to start")
                stop_stub(client)
            saved = version_entries(root)
            check({"a_0.bin", "a_1.bin", "a_2.bin", "a_3.bin"} <= set(saved) and "b_big.bin" not in saved,
                  "version.txt lists %r" % sorted(saved))
            with open(os.path.join(BIN, "zorn_game_stub.exe"), "rb") as f:
                files["zorn_game.exe"] = f.read()
            for name, digest in saved.items():
                with open(os.path.join(root, "game", name), "rb") as f:
                    check(md5_hex(f.read()) == digest == md5_hex(files[name]), name + " saved but not whole")
        finally:
            s.probe.ask(cmd="app-path", value="")


def case_geometry():
    """At scale 1 on 1920 x 1080: background (570, 370) 780 x 340, foreground (658, 420) 670 x 255
    in its shape, host at the background's corner; dragging any of the three moves all three;
    minimise and restore bring them back in place."""
    with Session(BIN) as s:
        s.answer_notice("not json", hold=True)  # the launcher waits for its answer meanwhile
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments())
        launcher.wait_status(lambda t: t == REQUESTING, "the notice request")
        host, background, foreground = wait_for(lambda: all(launcher.main_windows()) and launcher.main_windows(),
                                                 "the three windows")
        check(background["rect"] == [570, 370, 780, 340], "background %r" % background["rect"])
        check(foreground["rect"] == [658, 420, 670, 255], "foreground %r" % foreground["rect"])
        check(host["rect"][:2] == [570, 370], "host %r" % host["rect"])
        check_region(s.probe.ask(cmd="region", hwnd=foreground["hwnd"])["region"])
        wait_for(lambda: group_in_order(s, (host, background, foreground)),
                 "the host under the picture and the foreground over it")

        # A drag on an empty spot of each window. The host lies wholly under the picture (the
        # clear corners of a layered picture do not let clicks through under Wine), so its drag
        # begins with the button-down message; the moves are real. Without a pressed button
        # the X server sends the moves to whatever window is under the pointer, so the host's
        # drag starts well inside the picture and stays over it all the way, even where the
        # windows have not caught up with the pointer yet (a busy machine).
        spots = [("foreground", (100, 40), (30, 20)), ("background", (40, 160), (-45, 15)),
                 ("host", (40, 60), (25, -30))]
        for index, (name, (sx, sy), (dx, dy)) in enumerate(reversed(spots)):
            index = 2 - index
            before = launcher.main_windows()
            window = before[["host", "background", "foreground"].index(name)]
            x, y = window["rect"][0] + sx, window["rect"][1] + sy
            if name == "host":
                # The drag begins where the cursor is when the window takes the button-down, and
                # a posted button-up overtakes queued mouse moves: so wait for the capture before
                # moving, and for the move before letting go.
                move_to(x, y)
                s.probe.ask(cmd="post", hwnd=window["hwnd"], msg=WM_LBUTTONDOWN, wparam=MK_LBUTTON,
                            lparam=(sy << 16) | sx)
                wait_for(lambda: s.probe.ask(cmd="capture", hwnd=window["hwnd"])["hwnd"] == window["hwnd"],
                         "the host to take the mouse capture")
                glide(x, y, x + dx, y + dy)
            else:
                wait_for(lambda: s.probe.ask(cmd="at", x=x, y=y)["hwnd"] == window["hwnd"],
                         "the %s to be under (%d, %d)" % (name, x, y))
                drag(x, y, dx, dy)
            moved = wait_for(lambda: launcher.main_windows()[1]["rect"][:2] ==
                             [before[1]["rect"][0] + dx, before[1]["rect"][1] + dy] and launcher.main_windows(),
                             "the %s drag to move the background" % name)
            if name == "host":
                s.probe.ask(cmd="post", hwnd=window["hwnd"], msg=WM_LBUTTONUP, wparam=0, lparam=0)
                move_to(5, 5)
            for old, new in zip(before, moved):
                check(new["rect"] == [old["rect"][0] + dx, old["rect"][1] + dy] + old["rect"][2:],
                      "after dragging the %s: %r -> %r" % (name, old["rect"], new["rect"]))

        placed = launcher.main_windows()
        launcher.click(next(c for c in placed[2]["children"] if c["id"] == MINIMIZE_BUTTON), placed[2])
        wait_for(lambda: minimised(launcher.main_windows()), "the window to be minimised")
        SC_RESTORE, WM_SYSCOMMAND = 0xF120, 0x0112
        s.probe.ask(cmd="post", hwnd=placed[1]["hwnd"], msg=WM_SYSCOMMAND, wparam=SC_RESTORE, lparam=0)
        restored = wait_for(lambda: not launcher.main_windows()[1]["iconic"] and launcher.main_windows()[2]["visible"]
                            and launcher.main_windows(), "the window to come back")
        for old, new in zip(placed[1:], restored[1:]):
            check(new["rect"] == old["rect"], "restored at %r, was %r" % (new["rect"], old["rect"]))
        fx, fy = restored[2]["rect"][:2]
        wait_for(lambda: s.probe.ask(cmd="at", x=fx + 100, y=fy + 40)["hwnd"] == restored[2]["hwnd"],
                 "the foreground to be on top after the restore")
        wait_for(lambda: group_in_order(s, restored), "the group in its order after the restore")
        s.release_notice()
        launcher.answer_box("退出", PARSE_FAILED)
        launcher.expect_end("NoticeQuit")


WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON = 0x0201, 0x0202, 0x0001


def group_in_order(s, windows):
    """Host, picture, foreground from the bottom up: the host is opaque once painted, and only
    the picture over it hides it."""
    stack = s.probe.ask(cmd="stack")["stack"]  # topmost first
    places = [stack.index(w["hwnd"]) if w["hwnd"] in stack else -1 for w in windows]
    return -1 not in places and places[0] > places[1] > places[2]


def minimised(windows):
    """The picture is an icon and nothing of the group is left on the screen."""
    def on_screen(window):
        x, y, w, h = window["rect"]
        return window["visible"] and x + w > 0 and y + h > 0 and x < 1920 and y < 1080
    return windows[1]["iconic"] and not any(on_screen(window) for window in windows)


def drag(x, y, dx, dy):
    move_to(x, y)
    time.sleep(0.2)
    press()
    time.sleep(0.2)
    glide(x, y, x + dx, y + dy)
    time.sleep(0.2)
    release()
    move_to(5, 5)


def check_region(rects):
    """The foreground's shape: 640 x 240 with a triangle to the right between heights 170 and
    221, its point at (678, 206)."""
    check(rects, "the foreground has no region")

    def inside(x, y):
        return any(rx <= x < rx + w and ry <= y < ry + h for rx, ry, w, h in rects)

    for point in [(0, 0), (639, 0), (639, 239), (0, 239), (641, 206), (670, 206), (643, 175), (643, 216)]:
        check(inside(*point), "%r should be inside the shape" % (point,))
    for point in [(640, 100), (660, 180), (680, 206), (641, 225), (100, 240), (650, 239)]:
        check(not inside(*point), "%r should be outside the shape" % (point,))


def launcher_package(s, tree):
    game = s.game_folder("game_" + tree, {"a.bin": data(5, 4 * KiB)})
    launcher_files = s.game_folder("launcher_" + tree, {"launcher_extra.dll": data(6, 20 * KiB)}, with_game=False)
    return s.pack(tree, game, launcher_files)


def case_launcher_update():
    """Only launcher files changed: "Launcher更新完成,准备重启Launcher!", then the entrance program
    started in its own folder with LAUNCHER_REBOOT=TRUE, and launcher.tmp complete."""
    with Session(BIN) as s:
        s.answer_notice({"PCPackageURL": launcher_package(s, "self")})
        entrance = os.path.join(s.work, "Entrance", "entry.exe")
        os.makedirs(os.path.dirname(entrance))
        shutil.copy(os.path.join(BIN, "zorn_game_stub.exe"), entrance)
        root = s.folder("L")
        launcher = s.launcher(s.install_launcher(root), login_arguments() + " ENTRANCE=" +
                              winpath(entrance).replace("\\", "/"))
        launcher.answer_box("确定", "Launcher更新完成,准备重启Launcher!")
        launcher.expect_end("LauncherRestarted")
        record = wait_for(lambda: stub_record(entrance), "the entrance to start")
        check(record == (winpath(entrance) + " LAUNCHER_REBOOT=TRUE", winpath(os.path.dirname(entrance))),
              "entrance started as %r" % (record,))
        stop_stub(entrance)
        statuses = collapse(launcher.statuses())
        check(statuses[-3:] == ["<speed line>", "Launcher更新完成,正在重启Launcher...", "重启Launcher成功"] or
              statuses[-2:] == ["Launcher更新完成,正在重启Launcher...", "重启Launcher成功"], "statuses %r" % statuses)
        check("加载Launcher资源中,请耐心等待..." in statuses, "statuses %r" % statuses)
        with open(os.path.join(root, "launcher.tmp"), "rb") as f:
            check(f.read(1) == b"\x01", "launcher.tmp is not complete")
        check(not os.path.exists(os.path.join(root, "game")), "the game was updated as well")


def entrance_that_cannot_start(s):
    """An ENTRANCE argument naming a file on a local disk that is no program: its start fails."""
    path = os.path.join(s.work, "BrokenEntrance", "entry.exe")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"MZ this is not a program\r\n" * 8)
    return " ENTRANCE=" + winpath(path).replace("\\", "/")


# After a launcher update the restart cannot go on: (what, the ENTRANCE argument's maker, the
# log line that says why).
RESTART_FAILURES = [
    ("no ENTRANCE on the command line", lambda s: "", r"^self-update restart: ENTRANCE given no, .*no ENTRANCE argument$"),
    ("ENTRANCE names a file that cannot be started", entrance_that_cannot_start,
     r"^self-update restart: .*entry\.exe.*: failed, win32 error \d+$"),
]


def case_restart_fails():
    """A launcher update whose restart cannot start the entrance: "重启Launcher失败，参数错误" in
    the status and in a box, and the launcher ends."""
    with Session(BIN) as s:
        address = launcher_package(s, "self")
        for index, (what, entrance, logged) in enumerate(RESTART_FAILURES):
            print("restart: %s" % what, flush=True)
            s.answer_notice({"PCPackageURL": address})
            root = s.folder("L%d" % index)
            launcher = s.launcher(s.install_launcher(root), login_arguments() + entrance(s))
            box = launcher.answer_box("确定", "Launcher更新完成,准备重启Launcher!")
            launcher.answer_box("确定", "重启Launcher失败，参数错误", after=box)
            launcher.expect_end("RestartFailed")
            check(launcher.statuses()[-1] == "重启Launcher失败，参数错误", "%s: status %r" % (what, launcher.statuses()[-1:]))
            check_milestones(log_texts(root), [logged, r"^box: 重启Launcher失败，参数错误$",
                                               r"^launcher end: RestartFailed, exit code 0$"], "launcher.log")


def case_log_cannot_be_written():
    """The launcher's logs folder on a read-only disk, then on a full one (small disks of their
    own, mounted over the folder): the update and the game's start go on as if there were no log,
    and nothing lands on either disk."""
    if not in_namespace():
        print("skipped: the read-only and the full disk need a namespace of their own (root and unshare)")
        return SKIPPED
    with Session(BIN) as s:
        files = {"data\\maps.bin": data(9, 200 * KiB), "readme.txt": b"Zorn without a log\r\n"}
        address = s.pack("nolog", s.game_folder("game_nolog", files))
        s.answer_notice({"PCPackageURL": address}, times=2)
        mounted = []
        try:
            for disk in ("read-only", "full"):
                root = s.folder("L " + disk)
                logs = os.path.join(root, "logs")
                os.makedirs(logs)
                options = "ro,size=64k" if disk == "read-only" else "size=64k"
                subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", logs], check=True)
                mounted.append(logs)
                if disk == "full":
                    filler = open(os.path.join(logs, "filler.bin"), "wb", buffering=0)
                    try:
                        while filler.write(b"f" * 4096):
                            pass
                    except OSError:
                        pass
                    filler.close()
                launcher = s.launcher(s.install_launcher(root), login_arguments())
                launcher.expect_end("GameStarted")
                stop_stub(os.path.join(root, "game", "zorn_game.exe"))
                installed = version_entries(root)
                for name, content in files.items():
                    with open(os.path.join(root, "game", name.replace("\\", "/")), "rb") as f:
                        check(f.read() == content and installed.get(name) == md5_hex(content),
                              "%s not installed with the log on a %s disk" % (name, disk))
                written = [name for name in os.listdir(logs) if name != "filler.bin" and
                           os.path.getsize(os.path.join(logs, name)) > 0]
                check(written == [], "the %s disk holds %r" % (disk, written))
        finally:
            for logs in mounted:
                subprocess.run(["umount", logs], stderr=subprocess.DEVNULL)


def case_restart_to_a_network_entrance():
    """ENTRANCE naming a program on a file server's share, as a web page or another program of the
    machine could hand it over: after the launcher update the launcher refuses to start it (and
    to hand it the login) with "重启Launcher失败，参数错误"."""
    with Session(BIN, network_share=True) as s:
        s.answer_notice({"PCPackageURL": launcher_package(s, "self")})
        entrance = os.path.join(s.share, "Entrance", "entry.exe")
        os.makedirs(os.path.dirname(entrance))
        shutil.copy(os.path.join(BIN, "zorn_game_stub.exe"), entrance)
        unc = SHARE_UNC + "\\Entrance\\entry.exe"
        # Where the stub records that it ran (Wine gives a program started from a share a module
        # path without its leading backslashes, so the stub is told where to write).
        ran, stop = os.path.join(s.work, "entry_ran.txt"), os.path.join(s.work, "entry_stop.txt")
        stub_env = {"ZORN_STUB_RECORD": winpath(ran), "ZORN_STUB_STOP": winpath(stop)}
        # The share is reachable: the program on it starts from there as any other would.
        s.probe.ask(cmd="start", exe=unc, cmdline='"%s"' % unc, dir="", env=stub_env)
        wait_for(lambda: os.path.exists(ran), "the program on the share to run")
        open(stop, "w").close()
        os.remove(ran)
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments() + " ENTRANCE=" +
                              unc.replace("\\", "/"), env=stub_env)
        box = launcher.answer_box("确定", "Launcher更新完成,准备重启Launcher!")
        launcher.answer_box("确定", "重启Launcher失败，参数错误", after=box)
        launcher.expect_end("RestartFailed")
        check(launcher.statuses()[-1] == "重启Launcher失败，参数错误", "status %r" % launcher.statuses()[-1:])
        check(not os.path.exists(ran), "the entrance on the share was started")


def case_missing_game():
    """The package holds no game executable: "启动失败，错误代码:2" once the files are current."""
    with Session(BIN) as s:
        address = s.pack("nogame", s.game_folder("game", {"a.bin": data(7, 4 * KiB)}, with_game=False))
        s.answer_notice({"PCPackageURL": address})
        launcher = s.launcher(s.install_launcher(s.folder("L")), login_arguments())
        launcher.answer_box("确定", "启动失败，错误代码:2")
        launcher.expect_end("GameStartFailed")
        check(launcher.statuses()[-1] == READY, "status %r" % launcher.statuses()[-1:])


# A login whose values hold "+", "/", "=" and "%", as a web page may hand them over.
ROUND_TRIP_TOKEN = "Tk+9/Q=x%41y"
ROUND_TRIP_SOURCE = "web=a+b"
LAUNCHER_UPDATED = "Launcher更新完成,准备重启Launcher!"
RESTARTED = "重启Launcher成功"


def write_launcher_manifest(folder, files):
    """launcher_manifest.txt listing the files (name -> bytes) with their digests."""
    with open(os.path.join(folder, "launcher_manifest.txt"), "wb") as f:
        for name in sorted(files):
            f.write(("%s=%s\r\n" % (name, md5_hex(files[name]))).encode("utf-8"))


def case_round_trip():
    """The whole self-update with the real programs: launcher v1 learns of a package with a new
    launcher and new game files, updates its own files, restarts through the real entrance,
    which installs them and starts the launcher again with the same login; that one, now v2,
    updates the game and starts it with the login it was first given. The login is never on
    disk or in the registry."""
    with Session(BIN) as s:
        with open(os.path.join(BIN, "launcher.exe"), "rb") as f:
            launcher_exe = f.read()
        with open(os.path.join(BIN, "entrance.exe"), "rb") as f:
            entrance_exe = f.read()
        # v2 changes the launcher itself (bytes after the program image change its digest, not
        # how it runs) and one of its data files; the entrance stays as it is.
        v1 = {"launcher.exe": launcher_exe, "entrance.exe": entrance_exe, "launcher_skin.dat": b"skin v1\r\n"}
        v2 = {"launcher.exe": launcher_exe + b"\r\nlauncher v2\r\n", "entrance.exe": entrance_exe,
              "launcher_skin.dat": b"skin v2\r\n"}
        game_files = {"data\\maps.bin": data(8, 600 * KiB), "readme.txt": b"Zorn v2\r\n"}
        address = s.pack("v2", s.game_folder("game_v2", game_files),
                         s.game_folder("launcher_v2", v2, with_game=False))
        s.answer_notice({"PCPackageURL": address}, times=2)

        root = s.folder("Zorn Launcher")
        for name, content in v1.items():
            with open(os.path.join(root, name), "wb") as f:
                f.write(content)
        write_launcher_manifest(root, v1)
        launcher_path = os.path.join(root, "launcher.exe")
        # The web page writes the entrance's path with "/" and its space escaped.
        entrance = winpath(os.path.join(root, "entrance.exe")).replace("\\", "/").replace(" ", "%20")
        launcher = s.launcher(launcher_path, "token=%s source=%s ENTRANCE=%s" %
                              (ROUND_TRIP_TOKEN, ROUND_TRIP_SOURCE, entrance))
        launcher.answer_box("确定", LAUNCHER_UPDATED)
        wait_for(launcher.exited, lambda: "the first launcher to end; statuses %r, windows %r" %
                 (launcher.statuses()[-4:], [(w["text"], w["visible"]) for w in launcher.windows()]))
        check(launcher.code == 0, "the first launcher ended with %r" % launcher.code)

        # The restarted launcher inherits the record file through the entrance: its texts follow.
        game = os.path.join(root, "game", "zorn_game.exe")
        record = wait_for(lambda: stub_record(game), lambda: "the game to start; statuses %r" %
                          launcher.statuses()[-8:], timeout=240)
        wait_for(lambda: launcher.end_reason() == "GameStarted" and not launcher.running_copies(),
                 "the restarted launcher to start the game and end")
        statuses = collapse(launcher.statuses())
        check(RESTARTED in statuses, "the first launcher did not restart: %r" % statuses)
        first, second = statuses[:statuses.index(RESTARTED) + 1], statuses[statuses.index(RESTARTED) + 1:]
        check("加载Launcher资源中,请耐心等待..." in first and GAME_UPDATE not in first, "first run %r" % first)
        check(second[:2] == [INITIALIZING, REQUESTING] and GAME_UPDATE in second and second[-1] == READY and
              "加载Launcher资源中,请耐心等待..." not in second, "restarted run %r" % second)
        restarted = [t["hwnd"] for t in launcher.texts() if t["text"] == READY]
        check(restarted and all(t["hwnd"] != restarted[0] for t in launcher.texts()
                                if t["text"] == RESTARTED), "the game was started by the first launcher")

        requests = s.notice_requests()
        check(len(requests) == 2, "%d notice requests" % len(requests))
        device = json.loads(bytes.fromhex(requests[1]["body_hex"]).decode("utf-8"))["deviceID"]
        login = "token=%s,sid=,source=%s,fcext=" % (ROUND_TRIP_TOKEN, ROUND_TRIP_SOURCE)
        expected_line = "%s ENTRANCE=%s DEVICE_ID=%s RESOURCE_HASH=%s LOGIN_DATA=%s" % (
            winpath(game), winpath(launcher_path).replace("\\", "/"), device, resource_hash(root), login_data(login))
        check(record == (expected_line, winpath(os.path.join(root, "game"))),
              "game started as %r, expected %r" % (record, expected_line))
        stop_stub(game)

        # The launcher folder holds v2 and says so; the entrance cleaned up after itself.
        wait_for(lambda: not os.path.exists(os.path.join(root, "launcher.tmp")), "launcher.tmp to be removed")
        for name, content in v2.items():
            with open(os.path.join(root, name), "rb") as f:
                check(f.read() == content, name + " is not the v2 file")
        with open(os.path.join(root, "launcher_manifest.txt"), encoding="utf-8") as f:
            listed = dict(line.split("=")[:2] for line in f.read().splitlines() if "=" in line)
        check(listed == {name: md5_hex(content) for name, content in v2.items()},
              "launcher_manifest.txt lists %r" % listed)
        installed = version_entries(root)
        for name, content in game_files.items():
            with open(os.path.join(root, "game", name.replace("\\", "/")), "rb") as f:
                check(f.read() == content and installed[name] == md5_hex(content), name + " not installed")

        search = subprocess.run([WINE_RUN, os.path.join(BIN, "login-search.exe"), ROUND_TRIP_TOKEN,
                                 ROUND_TRIP_SOURCE, "", "", winpath(root)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(search.returncode == 0, "login-search: %s" % search.stdout.decode("utf-8", "replace"))

        # Both launchers tell their part in launcher.log, the entrance and its copy theirs in
        # entrance.log: the self-update's steps, the journal's states, every start with the
        # login masked, and how each program ended.
        masked = r"\*\*\*\*\*"
        check_milestones(log_texts(root), [
            r"^launcher start: .*launcher\.exe\" token=%s source=web=a\+b ENTRANCE=\S+$" % masked,
            r"^plan: 3 game and 3 launcher files listed; fetch 2 launcher and 3 game files",
            r"^batch of launcher files starts: 2 files$",
            r"^batch of launcher files ended with 200 \(every file in place\)$",
            r"^self-update: launcher\.tmp complete, the restart may install it \(batch code 200\)$",
            r"^self-update: the launcher's files are packed; box shown, then the restart$",
            r"^self-update restart: ENTRANCE given yes, entrance beside the launcher yes: start the entrance$",
            r"^self-update restart: login handed over in the environment yes$",
            r"^self-update restart: .*entrance\.exe LAUNCHER_REBOOT=TRUE: entrance started$",
            r"^launcher end: LauncherRestarted, exit code 0$",
            r"^launcher start: .*launcher\.exe\" LAUNCHER_REBOOT=TRUE ENTRANCE=\S+ LOGIN_DATA=%s$" % masked,
            r"^start: another launcher running no, after a self-update yes, game running no: window shown$",
            r"^plan: 3 game and 3 launcher files listed; fetch 0 launcher and 3 game files",
            r"^batch of game files ended with 200 \(every file in place\)$",
            r"^game start: .*zorn_game\.exe ENTRANCE=.* LOGIN_DATA=%s in .*: started$" % masked,
            r"^launcher end: GameStarted, exit code 0$",
        ], "launcher.log")
        entrance_log = log_texts(root, "entrance.log")
        check_milestones(entrance_log, [
            r"^entrance start: version %s, process \d+, command line: .*entrance\.exe\"? LAUNCHER_REBOOT=TRUE, "
            r"hand-over from the launcher yes" % re.escape(built_version()),
            r"^entrance: continues in a copy of itself, .*: started$",
        ], "entrance.log")
        check("entrance end: exit code 5" in entrance_log, "the first entrance did not end: %r" % entrance_log)
        check_milestones(entrance_log, [
            r"^entrance start: .* LAUNCHER_REBOOT=TRUE ENTRANCE=\S+, hand-over from the launcher yes",
            r"^entrance: launcher\.tmp checked: installable, 3 files$",
            r"^entrance: journal STAGED written$",
            r"^entrance: journal SWAPPING written$",
            r"^entrance: journal COMMITTED written$",
            r"^entrance: launcher start: \".*launcher\.exe\" LAUNCHER_REBOOT=TRUE ENTRANCE=\S+ LOGIN_DATA=%s: started$"
            % masked,
            r"^entrance: journal CLEANING written$",
            r"^entrance end: exit code 0$",
        ], "entrance.log")


# ---------------------------------------------------------------------------------------------
# Attacks on the update chain, against the real launcher.exe: the same table as qxupdate's
# (tests/resources/cdn/release_attack_test.cpp), mounted on the CDN (nginx) or on another host
# (the notice service's own server), for a player with release 1 installed and its serial in
# the trust file. A refused row: the box with "重试" that the row names, "退出" ends the launcher,
# no game file replaced or added, nothing started, no launcher.tmp, the trust file unchanged.

COMPARE_FAILED = "比对服务器资源失败!"
LAUNCHER_FILES_FAILED = "加载Launcher资源失败!"
GAME_FILES_FAILED = re.compile(r"加载服务器资源失败_Code:-?[0-9]+")
V1_FILES = {"a.bin": data(41, 40 * KiB), "data\\b.bin": data(42, 30 * KiB)}
V2_FILES = dict(V1_FILES, **{"a.bin": data(43, 40 * KiB)})
EVIL_FILES = dict(V1_FILES, **{"a.bin": data(44, 40 * KiB)})
INSTALLED_SERIAL_GAP = 1000


def configuration_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\r\n")[:-1]


def member_of(tree_root, line):
    """The gzip member a configuration line names, and where it lies."""
    fields = line.split(b"=")
    package = os.path.join(tree_root, fields[2].decode(), "qx_game.qxpkg")
    start, length = int(fields[3]), int(fields[4])
    with open(package, "rb") as f:
        f.seek(start)
        return package, start, f.read(length)


def overwrite_member(tree_root, config, name, member):
    """Puts `member` (of the same length) in place of the file's range, as an attacker on the CDN."""
    line = next(l for l in configuration_lines(config) if l.startswith(name.encode() + b"="))
    package, start, old = member_of(tree_root, line)
    check(len(old) == len(member), "the attacker's member of %s does not fit its range" % name)
    with open(package, "r+b") as f:
        f.seek(start)
        f.write(member)


class AttackRow:
    def __init__(self, what, mount, box, genuine=False):
        self.what, self.mount, self.box, self.genuine = what, mount, box, genuine


def install_release_1(s, root, test_hooks=False):
    """launcher.exe (the test build with test_hooks) with release 1's game files installed,
    version.txt, and the trust file of a player who accepted release 1 (its serial below every
    release signed from now on)."""
    launcher = s.install_launcher(root, test_hooks)
    for name, content in V1_FILES.items():
        path = os.path.join(root, "game", *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    shutil.copy(os.path.join(BIN, "zorn_game_stub.exe"), os.path.join(root, "game", "zorn_game.exe"))
    with open(os.path.join(root, "version.txt"), "wb") as f:
        for name in sorted(V1_FILES):
            f.write(("%s=%s\r\n" % (name, md5_hex(V1_FILES[name]))).encode("utf-8"))
        f.write(("zorn_game.exe=%s\r\n" % md5_hex(open(os.path.join(BIN, "zorn_game_stub.exe"), "rb").read())).encode())
    serial = int(time.time() * 1000000) - INSTALLED_SERIAL_GAP * 1000000
    with open(os.path.join(root, "release_trust.txt"), "w", newline="\n") as f:
        f.write("serial=%d\nconfiguration=%s\n" % (serial, hashlib.blake2b(b"release 1", digest_size=32).hexdigest()))
    return launcher, serial


def snapshot(root):
    """Every file of the player's folder, but the launcher's own log (logs\), which it writes on
    every run."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative.split(os.sep)[0] == "logs":
                continue
            with open(path, "rb") as f:
                files[relative] = f.read()
    return files


def run_attacks(rows, test_hooks=False):
    """Each row against its own installed release 1; with test_hooks, the launcher's test build,
    which pauses briefly between the attempts of a failing request."""
    with Session(BIN) as s:
        for index, row in enumerate(rows):
            print("attack: %s" % row.what, flush=True)
            root = s.folder("P%d" % index)
            launcher_path, serial = install_release_1(s, root, test_hooks)
            tree = "v2_%d" % index
            address = s.pack(tree, s.game_folder("g%d" % index, V2_FILES))
            config = os.path.join(s.cdn_root, tree, "config", "qx_config.txt")
            address = row.mount(s, index, address, config, serial) or address
            before = snapshot(root)
            s.answer_notice({"PCPackageURL": address})
            launcher = s.launcher(launcher_path, login_arguments(), QUICK_ATTEMPTS if test_hooks else None)
            if row.box is None:
                launcher.expect_end("GameStarted")
                with open(os.path.join(root, "game", "a.bin"), "rb") as f:
                    check(f.read() == V2_FILES["a.bin"], "the good release was not installed")
                stop_stub(launcher.game_path())
                continue
            box = launcher.box(timeout=300)
            matches = row.box.fullmatch(box["text"]) if hasattr(row.box, "fullmatch") else box["text"] == row.box
            check(matches and box["buttons"] == ["重试", "退出"], "%s: box %r" % (row.what, box))
            launcher.answer_box("退出", box["text"])
            if GAME_FILES_FAILED.fullmatch(box["text"]):
                # The offer to delete the cache: declined.
                launcher.answer_box("退出", "删除本地缓存资源后重试", after=box)
            launcher.expect_end("UpdateErrorQuit")
            check(not stub_record(launcher.game_path()), "%s: the game was started" % row.what)
            after = snapshot(root)
            trust = after.pop("release_trust.txt", None)
            if row.genuine:
                # The publisher's own configuration was accepted: its serial is kept, nothing else.
                with open(config, "rb") as f:
                    digest = hashlib.blake2b(f.read(), digest_size=32).hexdigest()
                check(trust is not None and digest.encode() in trust, "%s: trust file %r" % (row.what, trust))
            else:
                check(trust == before["release_trust.txt"], "%s: the trust file changed" % row.what)
            for name, content in after.items():
                if name == "version.txt":
                    continue  # records of files about to be replaced are cleared before they are touched
                check(before.get(name) == content, "%s: %s added or changed" % (row.what, name))
            check(set(before) - {"release_trust.txt"} <= set(after) | {"version.txt"},
                  "%s: files removed: %r" % (row.what, set(before) - set(after)))


def resign(s, config, **options):
    s.sign(config, **options)


def change_one_byte(s, index, address, config, serial):
    with open(config, "r+b") as f:
        data_ = bytearray(f.read())
        at = data_.index(b"=") + 1
        data_[at] ^= 1
        f.seek(0)
        f.write(bytes(data_))


def older_serial(s, index, address, config, serial):
    resign(s, config, serial=serial - 1)


def same_serial_other_bytes(s, index, address, config, serial):
    resign(s, config, serial=serial)


def expired(s, index, address, config, serial):
    resign(s, config, issued=int(time.time()) - 40 * 24 * 3600, valid_days=30)


def unknown_key(s, index, address, config, serial):
    resign(s, config, unknown_key=True)


def damaged_statement(s, index, address, config, serial):
    with open(config + ".minisig", "r+b") as f:
        text = bytearray(f.read())
        at = text.index(b"\n") + 10
        text[at] = ord("B") if text[at] == ord("A") else ord("A")
        f.seek(0)
        f.write(bytes(text))


def no_statement(s, index, address, config, serial):
    os.remove(config + ".minisig")


def other_channel_on_another_host(s, index, address, config, serial):
    """A notice answer pointing to the notice server's own host, which serves a tree signed with
    the build's key for another channel."""
    out = os.path.join(s.work, "notice", "other%d" % index)
    served = "http://127.0.0.1:%d/other%d" % (NOTICE_PORT, index)
    game = s.game_folder("o%d" % index, V2_FILES)
    packed = subprocess.run([WINE_RUN, os.path.join(BIN, "qxpack.exe"), winpath(game), "-", winpath(out), served],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(packed.returncode == 0, "qxpack: %s" % packed.stdout.decode("utf-8", "replace"))
    s.sign(os.path.join(out, "config", "qx_config.txt"), channel="100009")
    return served + "/config/qx_config.txt"


def endless_body(s, index, address, config, serial):
    """The configuration's answer goes on without end (from the notice server's host)."""
    out = os.path.join(s.work, "notice", "endless%d" % index)
    shutil.copytree(os.path.join(s.cdn_root, "v2_%d" % index), out)
    path = "/endless%d/config/qx_config.txt" % index
    s._control("POST", "/_control/rules", json.dumps({"path": path, "endless": True, "times": -1}).encode())
    return "http://127.0.0.1:%d%s" % (NOTICE_PORT, path)


def game_file_changed(s, index, address, config, serial):
    evil = s.pack("evil%d" % index, s.game_folder("e%d" % index, EVIL_FILES))
    evil_config = os.path.join(s.cdn_root, "evil%d" % index, "config", "qx_config.txt")
    line = next(l for l in configuration_lines(evil_config) if l.startswith(b"a.bin="))
    _, _, member = member_of(os.path.join(s.cdn_root, "evil%d" % index), line)
    overwrite_member(os.path.join(s.cdn_root, "v2_%d" % index), config, "a.bin", member)


def md5_twin(s, index, address, config, serial):
    """The line's MD5 is the served file's; its BLAKE2b-256 is the reviewed file's."""
    with open(config, "rb") as f:
        text = f.read()
    line = next(l for l in text.split(b"\r\n") if l.startswith(b"a.bin="))
    b2 = next(field for field in line.split(b"=") if field.startswith(b"b2:"))
    reviewed = hashlib.blake2b(b"the reviewed file", digest_size=32).hexdigest().encode()
    with open(config, "wb") as f:
        f.write(text.replace(b2, b"b2:" + reviewed))
    resign(s, config)


def dll_changed(s, index, address, config, serial):
    """A release with a new DLL beside the launcher, whose member on the CDN is the attacker's."""
    tree = "dll%d" % index
    game = s.game_folder("d%d" % index, V2_FILES)
    mine = s.game_folder("dl%d" % index, {"zlib1.dll": data(45, 20 * KiB)}, with_game=False)
    theirs = s.game_folder("de%d" % index, {"zlib1.dll": data(46, 20 * KiB)}, with_game=False)
    dll_address = s.pack(tree, game, mine)
    s.pack("dllevil%d" % index, game, theirs)
    dll_config = os.path.join(s.cdn_root, tree, "config", "qx_config.txt")
    evil_config = os.path.join(s.cdn_root, "dllevil%d" % index, "config", "qx_config.txt")
    line = next(l for l in configuration_lines(evil_config) if l.startswith(b"zlib1.dll="))
    _, _, member = member_of(os.path.join(s.cdn_root, "dllevil%d" % index), line)
    overwrite_member(os.path.join(s.cdn_root, tree), dll_config, "zlib1.dll", member)
    # The row's checks read the configuration served.
    shutil.copy(dll_config, config)
    return dll_address


def case_release_attacks_configuration():
    """Attacks on the configuration and its statement: the comparison's box, nothing used; and
    the signed release still installs and starts the game."""
    run_attacks([
        AttackRow("the good path: the signed release installs and starts the game", lambda *a: None, None),
        AttackRow("configuration changed after signing: one byte", change_one_byte, COMPARE_FAILED),
        AttackRow("a notice answer pointing to another host's signed tree of another channel",
                  other_channel_on_another_host, COMPARE_FAILED),
        AttackRow("an older signed serial", older_serial, COMPARE_FAILED),
        AttackRow("the same serial with other bytes", same_serial_other_bytes, COMPARE_FAILED),
        AttackRow("an expired statement", expired, COMPARE_FAILED),
        AttackRow("a statement signed by an unknown key", unknown_key, COMPARE_FAILED),
        AttackRow("a damaged statement", damaged_statement, COMPARE_FAILED),
        AttackRow("no statement (this build requires one)", no_statement, COMPARE_FAILED),
        AttackRow("an endless configuration body", endless_body, COMPARE_FAILED),
    ])


def case_release_attacks_files():
    """Attacks on the files a signed configuration names: the batch's box after its ten attempts,
    nothing replaced or started. The launcher's test build pauses briefly between the attempts;
    it is launcher.exe in all else."""
    run_attacks([
        AttackRow("a game file changed on the CDN", game_file_changed, GAME_FILES_FAILED, genuine=True),
        AttackRow("a file whose MD5 matches but whose strong digest does not", md5_twin, GAME_FILES_FAILED,
                  genuine=True),
        AttackRow("a DLL beside the launcher changed on the CDN", dll_changed, LAUNCHER_FILES_FAILED, genuine=True),
    ], test_hooks=True)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global BIN, SHOTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--own-display", action="store_true")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if args.own_display and not in_namespace():
        raise Failure("--own-display needs a network namespace (root and unshare), which this "
                      "machine does not give; configure the build again to share the display")
    BIN, SHOTS = os.path.abspath(args.bin), args.shots
    move_to(5, 5)
    return CASES[args.case]()


if __name__ == "__main__":
    run(main, own_display="--own-display" in sys.argv[1:])
