#!/usr/bin/python3
"""Saves random tables with zdvojky-cli as .xlsx, .ods and .dbf and reads the results with
readers that share no code with the program: openpyxl, odfpy and dbfread. The values must
come back the same, numbers as numbers, dates as dates, and the text that only looks like
a number as text.

Usage: independent_readers.py ZDVOJKY_CLI
Exits 77 (skipped) when one of the readers is not installed.
"""
import datetime
import os
import random
import struct
import subprocess
import sys
import tempfile

try:
    import dbfread
    import openpyxl
    from odf import teletype
    from odf.opendocument import load as load_ods
    from odf.table import Table, TableCell, TableRow
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

CLI = sys.argv[1]
HEADER = ["Jméno", "Číslo", "Datum", "Datum a čas", "Jako číslo", "Poznámka"]
LOOKS_LIKE_NUMBER = ["110 00", "0012", "+420 777 123 456", "1,50", "12345678901234567",
                     "1.5", "+5", "29.02.2024"]
LETTERS = "aábcčdďeéěfghiíjklmnňoóprřsštťuúůvwxyýzž ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def word(rng, length):
    return "".join(rng.choice(LETTERS) for _ in range(length)).strip() or "x"


# Each generator gives the text that goes into the CSV and what a reader must find:
# a number, a datetime, or the same text.
def number(rng):
    if rng.random() < 0.5:
        n = rng.randint(-100000, 100000)
        return str(n), float(n)
    whole, tenths = rng.randint(-999, 999), rng.randint(1, 9)
    text = f"{'-' if whole < 0 else ''}{abs(whole)},{tenths}"
    return text, float(text.replace(",", "."))


def date(rng):
    day = datetime.date(1950, 1, 1) + datetime.timedelta(days=rng.randint(0, 30000))
    return f"{day.day}.{day.month}.{day.year}", datetime.datetime(day.year, day.month, day.day)


def date_time(rng):
    text, day = date(rng)
    hour, minute, second = rng.randint(10, 23), rng.randint(0, 59), rng.randint(0, 59)
    return (f"{text} {hour}:{minute:02}:{second:02}",
            day.replace(hour=hour, minute=minute, second=second))


def looks_like_number(rng):
    text = rng.choice(LOOKS_LIKE_NUMBER)
    return text, text


def note(rng):
    roll = rng.random()
    if roll < 0.2:
        text = ""
    elif roll < 0.25:
        text = word(rng, 6) * 700  # a long value, a few thousand characters
    else:
        text = f"{word(rng, 8)}  {word(rng, 5)}"  # two spaces must stay two
    return text, text


def name(rng):
    text = word(rng, rng.randint(3, 20))
    return text, text


COLUMNS = [name, number, date, date_time, looks_like_number, note]


def random_rows(rng, count):
    rows = []
    for _ in range(count):
        row = [make(rng) for make in COLUMNS]
        if rng.random() < 0.1:
            row[rng.randrange(1, len(row))] = ("", "")  # an empty value in any column
        rows.append(row)
    return rows


def run_cli(*args):
    # The program's number and date forms are those of the Czech locale.
    environment = dict(os.environ, LC_ALL="cs_CZ.UTF-8", LANG="cs_CZ.UTF-8")
    result = subprocess.run([CLI, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, env=environment)
    if result.returncode != 0:
        sys.exit(f"zdvojky-cli {' '.join(args)} failed: {result.stderr}")


def expected_cell(value):
    # An empty value is an empty cell in both formats.
    return None if value == "" else value


def check_xlsx(path, rows):
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["List1"], f"xlsx sheet names {book.sheetnames}")
    sheet = book.worksheets[0]
    check(sheet.freeze_panes == "A2", f"xlsx frozen at {sheet.freeze_panes}")
    check((sheet.auto_filter.ref or "").startswith("A1:"), f"xlsx filter {sheet.auto_filter.ref}")
    found = [list(r) for r in sheet.iter_rows()]
    check([c.value for c in found[0]] == HEADER, f"xlsx header {[c.value for c in found[0]]}")
    check(all(c.font.b for c in found[0]), "xlsx header not bold")
    check(len(found) == len(rows) + 1, f"xlsx has {len(found)} rows")
    for r, (row, cells) in enumerate(zip(rows, found[1:]), start=2):
        values = [c.value for c in cells] + [None] * (len(row) - len(cells))
        for c, ((_, want), got) in enumerate(zip(row, values)):
            want = expected_cell(want)
            same = got == want and type(got) is type(want)
            if isinstance(want, float) and isinstance(got, int):
                same = got == want  # openpyxl reads whole numbers as int
            check(same, f"xlsx row {r} column {c + 1}: {got!r} instead of {want!r}")


def ods_cells(row):
    cells = []
    for cell in row.getElementsByType(TableCell):
        repeat = int(cell.getAttribute("numbercolumnsrepeated") or 1)
        kind = cell.getAttribute("valuetype")
        if kind == "float":
            value = float(cell.getAttribute("value"))
        elif kind == "date":
            value = datetime.datetime.fromisoformat(cell.getAttribute("datevalue"))
        elif kind in (None, ""):
            value = None
        else:
            value = teletype.extractText(cell)
        cells.extend([value] * min(repeat, 1000))
    return cells


def check_ods(path, rows):
    table = load_ods(path).spreadsheet.getElementsByType(Table)
    check(len(table) == 1 and table[0].getAttribute("name") == "List1", "ods sheet name")
    found = [ods_cells(r) for r in table[0].getElementsByType(TableRow)]
    found = [r for r in found if any(v is not None for v in r)]
    check(found[0][:len(HEADER)] == HEADER, f"ods header {found[0]}")
    check(len(found) == len(rows) + 1, f"ods has {len(found)} rows")
    for r, (row, cells) in enumerate(zip(rows, found[1:]), start=2):
        cells = cells + [None] * (len(row) - len(cells))
        for c, ((_, want), got) in enumerate(zip(row, cells)):
            want = expected_cell(want)
            check(got == want and type(got) is type(want),
                  f"ods row {r} column {c + 1}: {got!r} instead of {want!r}")


def write_dbf(path, records):
    """A dBase III table in code page 1250: NAME C(30), AMOUNT N(10,2), DAY D, NOTE C(60)."""
    fields = [(b"JMENO", b"C", 30, 0), (b"CASTKA", b"N", 10, 2), (b"DEN", b"D", 8, 0),
              (b"POZNAMKA", b"C", 60, 0)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, len(records), header_length, record_length)
    out = out[:29] + b"\xc8" + out[30:]  # the language driver of code page 1250
    for field_name, kind, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", field_name, kind, width, decimals)
    out += b"\r"
    for name_, amount, day, text in records:
        out += b" " + name_.encode("cp1250").ljust(30) + f"{amount:10.2f}".encode()
        out += day.strftime("%Y%m%d").encode() + text.encode("cp1250").ljust(60)
    with open(path, "wb") as f:
        f.write(out + b"\x1a")


def dbf_records(path, deleted=False):
    table = dbfread.DBF(path, encoding="cp1250")
    return [list(r.values()) for r in (table.deleted if deleted else table)]


def check_dbf(folder, rng):
    names = [word(rng, rng.randint(3, 25)) for _ in range(40)]
    records = []
    for _ in range(200):
        records.append((rng.choice(names), rng.randint(-99999, 99999) / 100,
                        date(rng)[1], note(rng)[0][:60].strip()))
    source = os.path.join(folder, "zdroj.dbf")
    write_dbf(source, records)
    everything = dbf_records(source)
    seen, kept, removed = set(), [], []
    for record in everything:
        (removed if record[0] in seen else kept).append(record)
        seen.add(record[0])
    dropped = os.path.join(folder, "bez.dbf")
    flagged = os.path.join(folder, "oznacene.dbf")
    run_cli(source, "--key", "JMENO", "--match-case", "--delete", "--output", dropped)
    run_cli(source, "--key", "JMENO", "--match-case", "--delete", "--dbf-removed", "flag",
            "--output", flagged)
    check(kept and removed, "dbf: the random table has no duplicates to remove")
    check(dbf_records(dropped) == kept, "dbf: the kept records differ")
    check(dbf_records(dropped, deleted=True) == [], "dbf: a dropped record is still there")
    check(dbf_records(flagged) == kept, "dbf flag: the kept records differ")
    check(dbf_records(flagged, deleted=True) == removed, "dbf flag: the marked records differ")


def main():
    rng = random.Random(int(os.environ.get("ZDVOJKY_SEED", "2024")))
    with tempfile.TemporaryDirectory() as folder:
        rows = random_rows(rng, 300)
        source = os.path.join(folder, "tabulka.csv")
        with open(source, "w", encoding="utf-8") as f:
            f.write(";".join(HEADER) + "\n")
            for row in rows:
                f.write(";".join(text for text, _ in row) + "\n")
        for extension, check_saved in ((".xlsx", check_xlsx), (".ods", check_ods)):
            saved = os.path.join(folder, "vysledek" + extension)
            run_cli(source, "--utf8", "--output", saved)
            check_saved(saved, rows)
        check_dbf(folder, rng)
    for failure in failures[:30]:
        print(failure)
    print(f"{len(failures)} differences" if failures else "all values read back the same")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
