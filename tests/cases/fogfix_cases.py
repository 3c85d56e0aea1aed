"""Black-box cases of fogfix: doom.wad before, what the user types, the
exact console output, the exit status and doom.wad after.

The archives are small: an archive of S bytes is examined from
19 x ceil(S / 20), so one of 2,000 bytes from offset 1,900 and one of 2,001
bytes from 1,919. Names sit where a directory of 16-byte entries keeps them,
8 bytes into each entry. Input uses CR LF, the console's line end on every target."""

from case import FULL_OUTPUT_UNSEEN, Case, File
from release import crlf, version_text

WAD = "doom.wad"
NAME = b"BAL3"
NEW = b"IFOG"

CANNOT_FIND = b"ERROR : cannot find doom.wad file.\r\n"
UNSUCCESSFUL = b"ERROR : Patch unsuccessful, invalid doom.wad file.\r\n"
SUCCESS = (b"Patch successful!\r\n"
           b"Please remember to always load the kelvry.wad file along with\r\n"
           b"doom.wad unless you rebuild doom.wad using deu.\r\n"
           b"i.e. : type \"doom -file kelvry.wad [optional.wad] etc. etc.\"\r\n"
           b"       when you play doom ver1.5 from now on.\r\n"
           b"\r\n"
           b"If this patch works for you I'd appreciate it if you'd mention\r\n"
           b"it on the net.\r\n"
           b"Thanks Tolvane\r\n"
           b"Type yes to proceed.\r\n")


def archive(size, pieces):
    """`size` bytes of zeros with the given {offset: bytes} laid over them."""
    data = bytearray(size)
    for offset, piece in pieces.items():
        data[offset:offset + len(piece)] = piece
    assert len(data) == size
    return bytes(data)


def names_at(*offsets):
    return {offset: NAME for offset in offsets}


def renamed(content, *offsets):
    data = bytearray(content)
    for offset in offsets:
        assert data[offset:offset + 4] == NAME
        data[offset:offset + 4] = NEW
    return bytes(data)


# Five names in the last 100 bytes of a 2,000-byte archive, examined from 1,900.
FIVE = (1924, 1940, 1956, 1972, 1988)
FIVE_WAD = archive(2000, names_at(*FIVE))
FOUR = FIVE[:4]


# An archive of EDGE + 128 bytes is examined from 124,640, before EDGE.
EDGE = 131_072
AFTER_EDGE = (EDGE + 16, EDGE + 32, EDGE + 48, EDGE + 64)


def patched(name, content, offsets, stdin=b"yes\r\n"):
    return Case(name, stdin=stdin, stdout=SUCCESS, status=0, files={WAD: content},
                after={WAD: renamed(content, *offsets)})


def refused(name, content):
    """Fewer than five: the failure line, and not one byte changed."""
    return Case(name, stdin=b"yes\r\n", stdout=UNSUCCESSFUL, status=255, files={WAD: content})


def not_opened(name, files):
    return Case(name, stdin=b"yes\r\n", stdout=CANNOT_FIND, status=255, files=files)


def four_and(extra):
    """Four names, with more bytes laid over the free space at 1,980."""
    return archive(2000, {**names_at(*FOUR), 1980: extra})


CONFIRMING = [b"yes", b"YES", b"yEs", b"yesterday", b"Yes please"]
SILENT = [b"", b"y", b"ye", b"no", b" yes"]

CASES = [
    not_opened("no archive", {}),
    not_opened("read-only archive", {WAD: File(FIVE_WAD, read_only=True)}),
    not_opened("a directory named doom.wad", {WAD: File(directory=True)}),

    patched("five names", FIVE_WAD, FIVE),
    Case("DOOM.WAD, as an MS-DOS disk spells it, is doom.wad", stdin=b"yes\r\n",
         stdout=SUCCESS, status=0, files={"DOOM.WAD": FIVE_WAD},
         after={"DOOM.WAD": renamed(FIVE_WAD, *FIVE)}),
    refused("four names", archive(2000, names_at(*FOUR))),
    refused("empty archive", b""),
    refused("five names, all before the start offset",
            archive(2000, names_at(8, 24, 1000, 1800, 1895))),
    patched("seven names: the first five are rewritten",
            archive(2000, names_at(1900, 1908, *FIVE)), (1900, 1908, *FIVE[:3])),
    refused("B B A L 3: the second B belongs to the first candidate", four_and(b"BBAL3")),
    patched("a line feed ends a candidate early",
            archive(2000, {1906: b"B\nBAL3", 1921: b"Bx\nBAL3", **names_at(*FIVE[1:4])}),
            (1908, 1924, *FIVE[1:4])),
    refused("letter case is significant", four_and(b"bAL3 Bal3 BaL3")),
    refused("a name whose B lies just before the start offset",
            archive(2001, names_at(1918, 1925, 1941, 1957, 1973))),
    patched("a name whose B lies at the start offset",
            archive(2001, names_at(1919, 1925, 1941, 1957, 1973)), (1919, 1925, 1941, 1957, 1973)),
    patched("the fifth name ends the archive",
            archive(2000, names_at(*FOUR, 1996)), (*FOUR, 1996)),
    refused("B as the last byte", archive(2000, {**names_at(*FOUR), 1999: b"B"})),
    refused("B A L as the last bytes", archive(2000, {**names_at(*FOUR), 1997: b"BAL"})),
    patched("names and a line feed across the 64-byte edges at 1,920 and 1,984",
            archive(2000, {1918: b"B\nBAL3", **names_at(1940, 1956, 1983, 1996)}),
            (1920, 1940, 1956, 1983, 1996)),
    # The scan reads blocks that begin at multiples of their size, 32 KiB on
    # MS-DOS and 128 KiB elsewhere: 131,072 is an edge of both.
    patched("a name whose B is the last byte of a block",
            archive(EDGE + 128, names_at(EDGE - 1, *AFTER_EDGE)), (EDGE - 1, *AFTER_EDGE)),
    patched("a line feed as the last byte of a block ends the candidate",
            archive(EDGE + 128, {EDGE - 2: b"B\nBAL3", **names_at(*AFTER_EDGE)}),
            (EDGE, *AFTER_EDGE)),
    refused("B B A L 3 across the edge of a block",
            archive(EDGE + 128, {EDGE - 1: b"BBAL3", **names_at(*AFTER_EDGE)})),
]

CASES += [patched(f"answer {answer!r} after {b' / '.join(SILENT)!r}", FIVE_WAD, FIVE,
                  stdin=b"".join(line + b"\r\n" for line in SILENT + [answer]))
          for answer in CONFIRMING]
CASES += [
    patched("LF line ends", FIVE_WAD, FIVE, stdin=b"no\nYes please\n"),
    patched("the input ends during the wait", FIVE_WAD, FIVE, stdin=b"no\r\nye\r\n"),
    patched("no input at all", FIVE_WAD, FIVE, stdin=b""),
]

# The command line. The texts that answer it end their lines as the system
# does: CR LF on MS-DOS and Windows, LF on the host, which takes no /?
# either. Every other argument, a name or an option of another program, is
# refused before doom.wad is opened: with it fogfix would patch at once.
# DOSBox shows no standard error, so there a refusal is seen as an empty
# standard output, the status and doom.wad as it was.

def help_text(slash):
    return (b"Usage: fogfix [--help | --version]\n"
            b"Patches doom.wad in the current directory for doom ver1.5 and kelvry.wad.\n"
            b"Start it without arguments where doom.wad is; type yes after the patch.\n"
            b"  --help, -h" + slash + b"  show this help\n"
            b"  --version       show the version\n"
            b"Manual: man fogfix, or README.TXT with the program.\n")


def refusal(argument, slash):
    return b"fogfix: unknown argument '" + argument + b"' (see fogfix --help" + slash + b")\n"


def answered(request, text, host_text):
    return Case(f"{request} answers and leaves doom.wad as it is", stdin=b"yes\r\n",
                arguments=(request,), stdout=crlf(text), status=0, files={WAD: FIVE_WAD},
                on={"host": {"stdout": host_text}})


def not_taken(arguments, files={WAD: FIVE_WAD}):
    """Refused before anything is opened: 255, nothing on standard output
    and doom.wad as it was."""
    named = next(a for a in arguments if a not in ("--help", "-h", "--version")).encode()
    return Case(f"{' '.join(arguments)} is refused" + ("" if files else " before the open"),
                stdin=b"yes\r\n", arguments=arguments, stdout=b"", status=255, files=files,
                stderr=crlf(refusal(named, b" or fogfix /?")),
                on={"host": {"stderr": refusal(named, b"")}})


HELP = help_text(b", /?")
HOST_HELP = help_text(b"    ")
VERSION_TEXT = version_text("fogfix")

CASES += [
    answered("--help", HELP, HOST_HELP),
    answered("-h", HELP, HOST_HELP),
    Case("/? answers where MS-DOS and Windows programs take it, and is refused on the host",
         stdin=b"yes\r\n", arguments=("/?",), stdout=crlf(HELP), status=0,
         files={WAD: FIVE_WAD},
         on={"host": {"stdout": b"", "stderr": refusal(b"/?", b""), "status": 255}}),
    Case("/? glued to the name (FOGFIX/?) answers as /? does", stdin=b"yes\r\n",
         arguments=("/?",), glued=True, stdout=crlf(HELP), status=0, files={WAD: FIVE_WAD},
         not_on={"host": "a POSIX program gets its arguments apart already"}),
    answered("--version", VERSION_TEXT, VERSION_TEXT),
    *[Case(f"{request} on a full disk ends with 255", stdin=b"yes\r\n", arguments=(request,),
           stdout=b"", status=255, files={WAD: FIVE_WAD}, full_output=True,
           not_on=FULL_OUTPUT_UNSEEN)
      for request in ("--help", "--version")],
    not_taken(("--dry-run",)),
    not_taken(("-n",)),
    not_taken(("DOOM.WAD",)),
    not_taken(("DOOM.WAD",), files={}),
    not_taken(("--help", "--force")),
    # A separator of cmd's after a blank is the argument's own: only one
    # glued to the program's name parts it from the name.
    not_taken((",--dry-run",)),
    not_taken((";/?",)),
]
