#!/usr/bin/env python3
# A long list of addresses of mixed sizes, blank lines between them: after the end, a search
# and 25 turns of the wheel up, a click on each line drawn lands in the line drawn there.
import os
import re

from desktop import OUTPUT, WORK, first_run, gray_ink, ink_lines, run, step, wait_until

COUNT = 300
SIZES = [12, 14, 18, 10, 22]
LINE = re.compile(r"(#?)(Person \d+|\d+ Main St|Apt \d+|Town \d+, CA \d+)")


def address(n):
    lines = [f"Person {n}", f"{n} Main St", f"Apt {n}", f"Town {n}, CA {90000 + n}"]
    # Some have no flat: the blank lines between them do not fall in step with anything.
    return lines if n % 3 else lines[:2] + lines[3:]


def scenario(desktop):
    path = os.path.join(WORK, "tall.rtf")
    with open(path, "w") as f:
        f.write(r"{\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}{\f1 Liberation Sans;}}"
                + "".join(f"\\f{n % 2}\\fs{2 * SIZES[n % len(SIZES)]} "
                          + "".join(line + r"\par " for line in address(n)) + r"\par " for n in range(COUNT))
                + "}")
    first_run(desktop).exit()

    program = desktop.start(path)
    main = program.wait_main()
    wait_until("the title", lambda: "tall.rtf" in program.windows()[main])
    desktop.xdotool("windowsize", main, "1200", "900")
    wait_until("the new size", lambda: desktop.geometry(main)[2] == 1200)

    step("the end, a search, the end again and 25 turns of the wheel up")
    program.click(main, -120, -130)
    program.keys("ctrl+End")
    program.keys("ctrl+f")
    program.active("Find")
    program.type("Person 150")
    program.keys("Return", "Escape")
    program.wait_main()
    program.keys("ctrl+End")
    desktop.xdotool("mousemove", "--window", main, "800", "600")
    for _ in range(25):
        desktop.xdotool("click", "4")
    desktop.xdotool("mousemove", "0", "0")

    os.makedirs(OUTPUT, exist_ok=True)
    shot = os.path.join(OUTPUT, "tall.pgm")
    wait_until("the box drawn", lambda: desktop.run("import", "-window", main, "-depth", "8", shot) is not None)
    width, height, ink = gray_ink(shot)
    columns = range(width // 3 + 2, width - 40)
    with open(shot, "rb") as f:
        gray = f.read()[-width * height:]
    # The destination box's top edge: the last row across it all in the frame's gray. A line
    # cut by it is left out, as is the last one: a click there would scroll the box.
    top = max(y for y in range(height * 2 // 5, height * 2 // 5 + 120)
              if all(gray[y * width + x] < 200 for x in columns))
    lines = ink_lines(ink, range(top + 1, height - 90), columns)[:-1]
    if lines[0][0] == top + 1:
        lines = lines[1:]
    assert len(lines) > 10, lines
    # A gap of more than most of the line above is a blank line between two addresses.
    blank_after = [b[0] - a[1] > 0.9 * (a[1] - a[0]) for a, b in zip(lines, lines[1:])]

    step("a mark typed at the start of each line drawn")
    for top, bottom, left in lines:
        desktop.xdotool("mousemove", "--window", main, str(left + 1), str((top + bottom) // 2), "click", "1")
        program.keys("Home")
        program.type("#")
    program.keys("ctrl+s")

    def saved():
        """Each paragraph of the file: its line and whether it is marked, or None when blank."""
        with open(path, encoding="latin-1") as f:
            found = [LINE.search(p) for p in f.read().split(r"\par")]
        text = [(m.group(2), m.group(1) == "#") if m else None for m in found]
        return text if any(p and p[1] for p in text) else None

    text = wait_until("the marks saved", saved)
    marked = [i for i, p in enumerate(text) if p and p[1]]
    # Every line from the first marked to the last is marked, once, and the blank lines
    # between them are where the picture showed them.
    assert len(marked) == len(lines), (marked, lines)
    assert all(p[1] for p in text[marked[0]:marked[-1] + 1] if p), text[marked[0]:marked[-1] + 1]
    assert [b - a > 1 for a, b in zip(marked, marked[1:])] == blank_after, (marked, blank_after)
    program.exit()


run(scenario)
