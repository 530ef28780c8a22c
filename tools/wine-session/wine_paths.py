"""How Windows programs under Wine see the files of this machine, for every Python tool, test and
benchmark of the project that hands a path to a Windows program."""


def winpath(path):
    """A Linux path as Windows programs see it: through the Z: drive."""
    return "Z:" + path.replace("/", "\\")
