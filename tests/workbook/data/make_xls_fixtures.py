#!/usr/bin/python3
"""Makes the small .xls workbooks of the Excel import tests (Debian's python3-xlwt).

Run from anywhere: /usr/bin/python3 make_xls_fixtures.py
The workbooks are committed, so the tests need no Python.
"""

import datetime
import os
import re
import struct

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

    # Booleans and error values, and formulas with their stored results. xlwt stores no
    # results (it marks each as an empty text for Excel to recalculate), so the results are
    # written into the FORMULA records afterwards.
    ws4 = wb.add_sheet("Vzorce")
    ws4.write(0, 0, 2)
    ws4.write(0, 1, xlwt.Formula("A1*42.25"))
    ws4.write(0, 2, xlwt.Formula("A1>1"))
    ws4.write(0, 3, xlwt.Formula("1/0"))
    ws4.write(0, 4, xlwt.Formula('""'))
    ws4.row(1).set_cell_error(0, "#DIV/0!")
    ws4.row(1).set_cell_error(1, 0x2A)  # #N/A
    ws4.write(1, 2, True)
    ws4.write(1, 3, False)
    ws4.row(1).set_cell_error(4, 0x17)  # #REF!
    # Dates from 2100 on, where a reader's calendar must skip the century's 29 February,
    # and a moment before midnight, which rounds to the next day.
    ws5 = wb.add_sheet("Daleká data")
    ws5.write(0, 0, datetime.date(2100, 2, 28), date)
    ws5.write(0, 1, datetime.date(2100, 3, 1), date)
    ws5.write(0, 2, datetime.date(2400, 12, 31), date)
    ws5.write(0, 3, datetime.date(9999, 12, 31), date)
    ws5.write(1, 0, datetime.datetime(2199, 6, 15, 8, 0, 0), datetime_)
    ws5.write(1, 1, 45351.9999999, datetime_)  # 29.2.2024 23:59:59.99
    ws5.write(1, 2, datetime.time(23, 59, 59), time_)
    ws5.write(1, 3, datetime.date(1900, 1, 1), date)

    path = os.path.join(HERE, "excel_values.xls")
    wb.save(path)
    set_formula_results(path, {
        (0, 1): struct.pack("<d", 84.5),
        (0, 2): bytes([1, 0, 1, 0, 0, 0, 0xFF, 0xFF]),     # boolean TRUE
        (0, 3): bytes([2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF]),  # error #DIV/0!
    })


def set_formula_results(path, results):
    """Writes stored results into the FORMULA records of the cells (row, column)."""
    data = bytearray(open(path, "rb").read())
    for (row, column), result in results.items():
        # FORMULA: id 0x0006, length, row, column, XF index, then the 8 result bytes, which
        # xlwt fills with "empty text".
        pattern = re.compile(b"\x06\x00..", re.DOTALL)
        found = False
        for match in pattern.finditer(bytes(data)):
            at = match.start() + 4
            r, c = struct.unpack_from("<HH", data, at)
            if (r, c) == (row, column) and data[at + 6:at + 14] == bytes(
                    [3, 0, 0, 0, 0, 0, 0xFF, 0xFF]):
                data[at + 6:at + 14] = result
                found = True
                break
        assert found, (row, column)
    open(path, "wb").write(data)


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
    """A sheet of rows x columns values, for the benchmark: texts, integers, decimals, and
    in columns 4 and 8 (when there are that many) dates and dates with a time."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Data")
    date = xlwt.easyxf(num_format_str="D.M.YYYY")
    datetime_ = xlwt.easyxf(num_format_str="D.M.YYYY h:mm:ss")
    start = datetime.datetime(1950, 1, 1)
    for r in range(rows):
        row = ws.row(r)
        for c in range(columns):
            if c == 3:
                row.write(c, (start + datetime.timedelta(days=r % 30000)).date(), date)
            elif c == 7:
                row.write(c, start + datetime.timedelta(days=r % 20000, seconds=r * 7 % 86400),
                          datetime_)
            elif c % 3 == 0:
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
