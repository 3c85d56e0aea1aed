"""Black-box cases of lmpview: the files before, what the user types, the
exact console output, the exit status and the files after.

Input uses CR LF, the console's line end on every target. Failure reports
name the check that stopped the program: 0001:nnnn are the dialogue's checks,
0002:nnnn the demo header's."""

from case import FULL_OUTPUT_UNSEEN, Case, File
from release import crlf, version_text

CRLF = b"\r\n"


def line(text=b""):
    return text + CRLF


def typed(*lines):
    return b"".join(t + CRLF for t in lines)


OPENING = (line() + line(b"Please enter the filename of the LMP you wish to change:")
           + line(b"<CR> to exit program.") + b"Filename (Full Path if not current dir): ")
TERMINATING = line(b"Program terminating.....")
NOT_FOUND = line() + line(b"File Not Found.") + line()
WRITTEN = line() * 2 + line(b"Perspective written.") + line() * 3
COLOURS = [b"GREEN", b"INDIGO", b"BROWN", b"RED"]
MENUS = [b"(1) Green", b"(1) Green   (2) Indigo", b"(1) Green   (2) Indigo   (3) Brown",
         b"(1) Green   (2) Indigo   (3) Brown   (4) Red"]

# A few invented tics and the end marker behind each header.
TICS = bytes((25, 0, 2, 0, 0, 24, 0, 1) * 3) + b"\x80"


def demo(perspective, flags, version=109, tics=TICS):
    """A header: version, skill, episode, map, four game-mode bytes, the
    perspective at offset 8 and the four player flags."""
    return bytes((version, 2, 1, 1, 0, 0, 0, 0, perspective, *flags)) + tics


def with_perspective(content, value):
    return content[:8] + bytes((value,)) + content[9:]


def report(count, current):
    """From the count line up to the "Enter value: " prompt."""
    out = line() + line(b"LMP file contains %d perspectives." % count) + line()
    if current < 4:
        out += line(b"LMP Perspective is currently " + COLOURS[current] + b".")
    out += line() + line(b"Please enter perspective you wish the LMP to be.")
    if count:
        out += line(MENUS[count - 1])
    return out + b"Enter value: "


def runtime_error(code, place):
    return b"Runtime error %03d at %s.\r\n" % (code, place.encode())


TWO_PLAYERS = demo(1, (1, 1, 0, 0))
FOUR_PLAYERS = demo(2, (1, 1, 1, 1))
ONE_PLAYER = demo(0, (1, 0, 0, 0))

# Where the checks that the cases reach stand.
AFTER_OPEN_DEMO = "0002:0001"
AFTER_HEADER_SKIP = "0002:0002"
AFTER_FIRST_FLAG = "0002:0003"
AFTER_NEXT_FLAG = "0002:0004"
AFTER_CHOICE_READ = "0001:0011"

CASES = [
    Case("worked example: two players, INDIGO chosen again",
         stdin=typed(b"DEMO.LMP", b"2", b""),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("an argument the program does not know changes nothing",
         stdin=typed(b"DEMO.LMP", b"2", b""), arguments=("DEMO.LMP", "2"),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("empty name at the first prompt",
         stdin=typed(b""), stdout=OPENING + TERMINATING, status=0),
    Case("end of input at the first prompt",
         stdin=b"", stdout=OPENING + TERMINATING, status=0),
    Case("Ctrl-Z at the first prompt is the end of input",
         stdin=b"\x1aDEMO.LMP\r\n", stdout=OPENING + TERMINATING, status=0,
         files={"DEMO.LMP": TWO_PLAYERS}),
    Case("a name that is not found, then an empty name",
         stdin=typed(b"NOSUCH.LMP", b""),
         stdout=OPENING + NOT_FOUND + OPENING + TERMINATING, status=0,
         files={"DEMO.LMP": TWO_PLAYERS}),
    Case("a name is found whatever the case of its letters",
         stdin=typed(b"demo.Lmp", b"1", b""),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS},
         after={"DEMO.LMP": with_perspective(TWO_PLAYERS, 0)}),
    Case("a directory is not found",
         stdin=typed(b"SUB", b""), stdout=OPENING + NOT_FOUND + OPENING + TERMINATING, status=0,
         files={"SUB": File(directory=True)}),
    Case("only the first 128 characters of a name are read, the rest of the line is dropped",
         stdin=typed(b"A" * 100 + b"DEMO.LMP" + b"B" * 30, b""),
         stdout=OPENING + NOT_FOUND + OPENING + TERMINATING, status=0,
         files={"DEMO.LMP": TWO_PLAYERS}),
    Case("only the first 79 characters of a path are used",
         stdin=typed(b"./" * 37 + b"D.LMP" + b"IGNORED", b"1", b""),
         stdout=OPENING + report(1, 0) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"D.LMP": ONE_PLAYER}),
    Case("choice above the count",
         stdin=typed(b"DEMO.LMP", b"3"),
         stdout=OPENING + report(2, 1)
         + line(b"Error:  Not Enough Perspectives In LMP") + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("choice equal to the count of four is written",
         stdin=typed(b"DEMO.LMP", b"4", b""),
         stdout=OPENING + report(4, 2) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": FOUR_PLAYERS},
         after={"DEMO.LMP": with_perspective(FOUR_PLAYERS, 3)}),
    Case("choice 5 is invalid even with four players",
         stdin=typed(b"DEMO.LMP", b"5"),
         stdout=OPENING + report(4, 2) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": FOUR_PLAYERS}),
    Case("choice -1 is invalid",
         stdin=typed(b"DEMO.LMP", b"-1"),
         stdout=OPENING + report(2, 1) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("no players: no menu, 0 is invalid before the count is looked at",
         stdin=typed(b"DEMO.LMP", b"0"),
         stdout=OPENING + report(0, 0) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": demo(0, (0, 1, 1, 1), version=0)}),
    Case("no players: choice 1 is above the count",
         stdin=typed(b"DEMO.LMP", b"1"),
         stdout=OPENING + report(0, 3)
         + line(b"Error:  Not Enough Perspectives In LMP") + TERMINATING,
         status=0, files={"DEMO.LMP": demo(3, (0, 0, 0, 0), tics=b"")}),
    Case("flags 1 0 1 1 count one player, plural kept",
         stdin=typed(b"DEMO.LMP", b"1", b""),
         stdout=OPENING + report(1, 3) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(3, (1, 0, 1, 1))},
         after={"DEMO.LMP": demo(0, (1, 0, 1, 1))}),
    Case("flag 255 counts as present, three players",
         stdin=typed(b"DEMO.LMP", b"3", b""),
         stdout=OPENING + report(3, 0) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(0, (255, 1, 255, 0))},
         after={"DEMO.LMP": demo(2, (255, 1, 255, 0))}),
    Case("perspective byte 4 or above has no name and is replaced",
         stdin=typed(b"DEMO.LMP", b"1", b""),
         stdout=OPENING + report(2, 200) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(200, (1, 1, 0, 0))},
         after={"DEMO.LMP": demo(0, (1, 1, 0, 0))}),
    Case("the same file twice: the second pass shows what the first wrote",
         stdin=typed(b"DEMO.LMP", b"1", b"DEMO.LMP", b"4", b""),
         stdout=OPENING + report(4, 2) + WRITTEN + OPENING + report(4, 0)
         + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": FOUR_PLAYERS},
         after={"DEMO.LMP": with_perspective(FOUR_PLAYERS, 3)}),
    Case("two files in one run, then a name that is not found",
         stdin=typed(b"ONE.LMP", b"1", b"TWO.LMP", b"2", b"GONE.LMP", b""),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + report(4, 2)
         + WRITTEN + OPENING + NOT_FOUND + OPENING + TERMINATING,
         status=0, files={"ONE.LMP": TWO_PLAYERS, "TWO.LMP": FOUR_PLAYERS},
         after={"ONE.LMP": with_perspective(TWO_PLAYERS, 0),
                "TWO.LMP": with_perspective(FOUR_PLAYERS, 1)}),

    # How the choice is read.
    Case("blanks, then the number, then other text on the line",
         stdin=b"DEMO.LMP\r\n  2  x\r\n\r\n",
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS},
         after={"DEMO.LMP": TWO_PLAYERS}),
    Case("empty lines before the number are passed over silently",
         stdin=typed(b"DEMO.LMP", b"", b"", b"\t", b"1", b""),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS},
         after={"DEMO.LMP": with_perspective(TWO_PLAYERS, 0)}),
    Case("hexadecimal choice with a sign",
         stdin=typed(b"DEMO.LMP", b"+$02", b""),
         stdout=OPENING + report(2, 0) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(0, (1, 1, 0, 0))},
         after={"DEMO.LMP": demo(1, (1, 1, 0, 0))}),
    Case("65537 wraps to the choice 1",
         stdin=typed(b"DEMO.LMP", b"65537", b""),
         stdout=OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS},
         after={"DEMO.LMP": with_perspective(TWO_PLAYERS, 0)}),
    Case("65536 wraps to 0, which is invalid",
         stdin=typed(b"DEMO.LMP", b"65536"),
         stdout=OPENING + report(2, 1) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("end of input at the choice gives 0",
         stdin=typed(b"DEMO.LMP"),
         stdout=OPENING + report(2, 1) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    Case("Ctrl-Z at the choice gives 0 and stays",
         stdin=b"DEMO.LMP\r\n\x1a2\r\n",
         stdout=OPENING + report(2, 1) + line(b"Invalid value.") + TERMINATING,
         status=0, files={"DEMO.LMP": TWO_PLAYERS}),
    *[Case(f"choice {token.decode()} is no number: failure 106, file unchanged",
           stdin=typed(b"DEMO.LMP", token),
           stdout=OPENING + report(2, 1) + runtime_error(106, AFTER_CHOICE_READ),
           status=106, files={"DEMO.LMP": TWO_PLAYERS})
      for token in (b"3x", b"$", b"2147483648")],

    # Files the header cannot be read from, or the file cannot be opened.
    Case("a read-only file: failure 5 straight after the name",
         stdin=typed(b"DEMO.LMP", b"1"),
         stdout=OPENING + runtime_error(5, AFTER_OPEN_DEMO), status=5,
         files={"DEMO.LMP": File(TWO_PLAYERS, read_only=True)}),
    # The system's own code for the open passes through: FreeDOS answers an
    # open of a name with * or ? with 3, path not found.
    Case("a pattern matches a file, but the pattern itself cannot be opened: failure 2",
         stdin=typed(b"*.LMP", b"1"),
         stdout=OPENING + runtime_error(2, AFTER_OPEN_DEMO), status=2,
         files={"DEMO.LMP": TWO_PLAYERS},
         on={"freedos": {"stdout": OPENING + runtime_error(3, AFTER_OPEN_DEMO), "status": 3}}),
    Case("an empty file: failure 100 before the count line",
         stdin=typed(b"DEMO.LMP", b"1"),
         stdout=OPENING + runtime_error(100, AFTER_HEADER_SKIP), status=100,
         files={"DEMO.LMP": b""}),
    Case("a 9-byte file: failure 100 at the first flag",
         stdin=typed(b"DEMO.LMP", b"1"),
         stdout=OPENING + runtime_error(100, AFTER_FIRST_FLAG), status=100,
         files={"DEMO.LMP": demo(1, (), tics=b"")}),
    Case("a 13-byte file with four players: failure 100 at offset 13",
         stdin=typed(b"DEMO.LMP", b"1"),
         stdout=OPENING + runtime_error(100, AFTER_NEXT_FLAG), status=100,
         files={"DEMO.LMP": demo(1, (1, 1, 1, 1), tics=b"")}),
    Case("a 14-byte file with four players gets through",
         stdin=typed(b"DEMO.LMP", b"4", b""),
         stdout=OPENING + report(4, 1) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(1, (1, 1, 1, 1), tics=b"\x80")},
         after={"DEMO.LMP": demo(3, (1, 1, 1, 1), tics=b"\x80")}),
    Case("a 12-byte file whose third flag is zero gets through with two players",
         stdin=typed(b"DEMO.LMP", b"2", b""),
         stdout=OPENING + report(2, 0) + WRITTEN + OPENING + TERMINATING,
         status=0, files={"DEMO.LMP": demo(0, (1, 1, 0), tics=b"")},
         after={"DEMO.LMP": demo(1, (1, 1, 0), tics=b"")}),
]

# The command line. The texts that answer it end their lines as the system
# does: CR LF on MS-DOS and Windows, LF on the host, which takes no /?
# either. Any other argument is ignored. The answers go through the console
# layer: a failed write of them is a failure with its report, and a demo
# that the dialogue would have changed stays as it was.

def help_text(slash):
    return (b"Usage: lmpview [--help | --version]\n"
            b"Sets which player's view a DOOM demo (an LMP file) shows when played back.\n"
            b"Start it without arguments; it asks for the LMP file and the player.\n"
            b"  --help, -h" + slash + b"  show this help\n"
            b"  --version       show the version\n"
            b"Manual: man lmpview, or README.TXT with the program.\n")


def answered(request, text, host_text):
    return Case(f"{request} answers and touches no file", stdin=typed(b"DEMO.LMP", b"1", b""),
                arguments=(request,), stdout=crlf(text), status=0,
                files={"DEMO.LMP": TWO_PLAYERS}, on={"host": {"stdout": host_text}})


HELP = help_text(b", /?")
HOST_HELP = help_text(b"    ")
VERSION_TEXT = version_text("lmpview")

CASES += [
    answered("--help", HELP, HOST_HELP),
    answered("-h", HELP, HOST_HELP),
    answered("--version", VERSION_TEXT, VERSION_TEXT),
    Case("/? answers where MS-DOS and Windows programs take it, and is ignored on the host",
         stdin=typed(b""), arguments=("/?",), stdout=crlf(HELP), status=0,
         on={"host": {"stdout": OPENING + TERMINATING}}),
    Case("/? glued to the name (LMPVIEW/?) answers as /? does",
         stdin=typed(b""), arguments=("/?",), glued=True, stdout=crlf(HELP), status=0,
         not_on={"host": "a POSIX program gets its arguments apart already"}),
    Case("an ignored argument before a request: the request is answered",
         stdin=typed(b"DEMO.LMP", b"1", b""), arguments=("DEMO.LMP", "--version"),
         stdout=crlf(VERSION_TEXT), status=0, files={"DEMO.LMP": TWO_PLAYERS},
         on={"host": {"stdout": VERSION_TEXT}}),
    # The help passes 128 bytes and fails in the middle; the version fails
    # only at the last flush, at the normal end.
    *[Case(f"{request} on a full disk: failure 101", stdin=typed(b"DEMO.LMP", b"1", b""),
           arguments=(request,), stdout=b"", status=101, files={"DEMO.LMP": TWO_PLAYERS},
           full_output=True, not_on=FULL_OUTPUT_UNSEEN)
      for request in ("--help", "--version")],
]

# Names of devices are no demos on any target, whatever the letter case, with
# an extension or in a folder: each is not found, and the dialogue goes on.
# Windows also takes CONIN$, CONOUT$ and the \\.\ form for devices; on POSIX
# these are names that simply do not exist.
DEVICE_NAMES = [b"NUL", b"CON", b"PRN", b"AUX", b"COM1", b"COM9", b"LPT1", b"LPT9", b"nul.lmp",
                b"Com1.Lmp", b"SUB\\PRN", b"SUB\\aux.txt", b"CONIN$", b"CONOUT$", b"\\\\.\\COM1"]
CASES += [
    Case(f"the device name {name.decode()} is not found",
         stdin=typed(name, b""), stdout=OPENING + NOT_FOUND + OPENING + TERMINATING, status=0,
         files={"SUB": File(directory=True)})
    for name in DEVICE_NAMES
]
