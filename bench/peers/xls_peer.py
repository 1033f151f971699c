#!/usr/bin/python3
"""The .xls side of the peers: writes a workbook of 65,000 rows x 10 columns holding
130,000 dates (xlwt), then times reading it whole with xlrd against printing it with
`zdvojky-cli --json`, in turn, and prints the medians and their ratio with the load.

    bench/peers/xls_peer.py [RUNS]

Needs Debian's python3-xlwt and python3-xlrd (apt-get install python3-xlwt python3-xlrd)
and a Release build in build/."""
import datetime
import os
import statistics
import subprocess
import sys
import time

import xlrd
import xlwt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLI = os.path.join(ROOT, "build", "cli", "zdvojky-cli")
DATA = os.path.join(ROOT, "build", "bench-data")
BOOK = os.path.join(DATA, "dates-65000x10.xls")


def write_book():
    os.makedirs(DATA, exist_ok=True)
    if os.path.exists(BOOK):
        return
    book = xlwt.Workbook()
    sheet = book.add_sheet("list")
    date = xlwt.easyxf(num_format_str="D.M.YYYY")
    stamp = xlwt.easyxf(num_format_str="D.M.YYYY h:mm:ss")
    start = datetime.datetime(1950, 1, 1)
    for r in range(65000):
        sheet.write(r, 0, r + 1)
        sheet.write(r, 1, "Jméno %d" % (r % 977))
        sheet.write(r, 2, "Příjmení %d" % (r % 1511))
        sheet.write(r, 3, "Ulice %d" % r)
        sheet.write(r, 4, "Město %d" % (r % 211))
        sheet.write(r, 5, (r * 37) % 100000 / 100.0)
        sheet.write(r, 6, start + datetime.timedelta(days=r % 25000), date)
        sheet.write(r, 7, start + datetime.timedelta(minutes=r * 17), stamp)
        sheet.write(r, 8, r % 2 == 0)
        sheet.write(r, 9, "pozn. %d" % (r % 13))
    book.save(BOOK)


def read_with_xlrd():
    book = xlrd.open_workbook(BOOK)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        sheet.row_values(r)


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    write_book()

    def ours():
        subprocess.run([CLI, "--json", BOOK], check=True, stdout=subprocess.DEVNULL)

    # Each read whole once before counting, then in turn.
    ours()
    read_with_xlrd()
    a, b = [], []
    for _ in range(runs):
        a.append(timed(ours))
        b.append(timed(read_with_xlrd))
    ma, mb = statistics.median(a), statistics.median(b)
    load = open("/proc/loadavg").read().split()[:3]
    print("%s, %d runs each, load %s" % (os.path.basename(BOOK), runs, " ".join(load)))
    print("zdvojky-cli --json  median %.3f s" % ma)
    print("xlrd read           median %.3f s (in process)" % mb)
    print("zdvojky / xlrd: %.2f" % (ma / mb))


if __name__ == "__main__":
    main()
