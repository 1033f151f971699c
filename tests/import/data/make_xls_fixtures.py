#!/usr/bin/python3
"""Makes the small .xls workbooks of the Excel import tests (Debian's python3-xlwt).

Run from anywhere: /usr/bin/python3 make_xls_fixtures.py
The workbooks are committed, so the tests need no Python.
"""

import datetime
import os

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def values_book():
    """excel_values.xls: every kind of value on sheet 1, two more sheets."""
    wb = xlwt.Workbook(encoding="utf-8")
    date = xlwt.easyxf(num_format_str="D.M.YYYY")
    datetime_ = xlwt.easyxf(num_format_str="D.M.YYYY h:mm:ss")
    time_ = xlwt.easyxf(num_format_str="h:mm:ss")

    ws = wb.add_sheet("Adresy")
    ws.write(0, 0, "Jméno")
    ws.write(0, 1, "Příjmení")
    ws.write(0, 2, "Obec")
    ws.write(0, 3, "Počet")
    ws.write(0, 4, "Částka")
    ws.write(1, 0, "Jiří")
    ws.write(1, 1, "Žluťoučký")
    ws.write(1, 2, "Ústí nad Labem")
    ws.write(1, 3, 42)
    ws.write(1, 4, 3.25)
    ws.write(2, 0, "Řehoř")
    ws.write(2, 1, "Šťastný")
    ws.write(2, 2, "  mezery  ")
    ws.write(2, 3, -7)
    ws.write(2, 4, -0.5)
    ws.write(3, 0, 1234567.891)
    ws.write(3, 1, 1e20)
    ws.write(3, 2, 0.0001234)
    ws.write(3, 3, 123456789012)
    ws.write(3, 4, 0.1 + 0.2)
    ws.write(4, 0, datetime.date(2024, 2, 29), date)
    ws.write(4, 1, datetime.datetime(2024, 2, 29, 12, 30, 5), datetime_)
    ws.write(4, 2, datetime.datetime(2024, 2, 29, 0, 0, 0), datetime_)
    ws.write(4, 3, datetime.time(7, 5, 9), time_)
    ws.write(4, 4, datetime.date(1999, 12, 31), date)
    ws.write(5, 0, True)
    ws.write(5, 1, False)
    ws.write(5, 2, "")
    ws.write(5, 3, "Line\nbreak")
    ws.write(5, 4, "日本語 ☺")

    ws2 = wb.add_sheet("Druhý list")
    ws2.write(0, 0, "druhý")
    ws2.write(1, 4, "E2")

    wb.add_sheet("Prázdný")
    wb.save(os.path.join(HERE, "excel_values.xls"))


def encrypted_book():
    """excel_password.xls: a workbook that says it is encrypted (a FILEPASS record).

    xlwt cannot encrypt, so its WINDOWPROTECT record (id 0x0019, two bytes of data) is
    renamed FILEPASS (0x002F); readers must refuse the workbook from that record on.
    """
    wb = xlwt.Workbook(encoding="utf-8")
    wb.add_sheet("Tajné").write(0, 0, "tajné")
    path = os.path.join(HERE, "excel_password.xls")
    wb.save(path)
    data = bytearray(open(path, "rb").read())
    at = data.find(bytes([0x19, 0x00, 0x02, 0x00]))
    assert at > 0
    data[at] = 0x2F
    open(path, "wb").write(data)


def wide_book(path, rows, columns):
    """A sheet of rows x columns values, for the benchmark: texts, integers, decimals."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Data")
    for r in range(rows):
        row = ws.row(r)
        for c in range(columns):
            if c % 3 == 0:
                row.write(c, "Hodnota %d-%d" % (r, c))
            elif c % 3 == 1:
                row.write(c, r * columns + c)
            else:
                row.write(c, (r + c) / 8.0)
        if r % 1000 == 0:
            ws.flush_row_data()
    wb.save(path)


if __name__ == "__main__":
    import sys

    if len(sys.argv) == 4:
        wide_book(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    else:
        values_book()
        encrypted_book()
