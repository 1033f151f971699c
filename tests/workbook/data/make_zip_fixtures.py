#!/usr/bin/python3
"""Writes openpyxl.xlsx and odfpy.ods into the folder given, for the package reader tests.

Both hold the same two sheets; the tests skip when either library is missing.
"""

import datetime
import os
import sys

import openpyxl
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P

ROWS = [
    ["Jméno", "Narozen", "Částka", "Platí"],
    ["Jiří", datetime.date(2024, 3, 1), 1234.5, True],
    ["Řehoř", datetime.datetime(1904, 2, 29, 13, 30), -0.25, False],
]


def write_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Lidé"
    for row in ROWS:
        ws.append(row)
    ws["F4"] = "daleko"
    wb.create_sheet("Čísla")["A1"] = 7
    wb.save(path)


def ods_cell(value):
    if isinstance(value, bool):
        return TableCell(valuetype="boolean", booleanvalue="true" if value else "false")
    if isinstance(value, datetime.datetime):
        return TableCell(valuetype="date", datevalue=value.strftime("%Y-%m-%dT%H:%M:%S"))
    if isinstance(value, datetime.date):
        return TableCell(valuetype="date", datevalue=value.isoformat())
    if isinstance(value, (int, float)):
        return TableCell(valuetype="float", value=value)
    cell = TableCell(valuetype="string")
    cell.addElement(P(text=value))
    return cell


def write_ods(path):
    doc = OpenDocumentSpreadsheet()
    table = Table(name="Lidé")
    for row in ROWS:
        tr = TableRow()
        for value in row:
            tr.addElement(ods_cell(value))
        table.addElement(tr)
    tr = TableRow()
    tr.addElement(TableCell(numbercolumnsrepeated=5))
    tr.addElement(ods_cell("daleko"))
    table.addElement(tr)
    doc.spreadsheet.addElement(table)
    second = Table(name="Čísla")
    tr = TableRow()
    tr.addElement(ods_cell(7))
    second.addElement(tr)
    doc.spreadsheet.addElement(second)
    doc.save(path)


if __name__ == "__main__":
    folder = sys.argv[1]
    write_xlsx(os.path.join(folder, "openpyxl.xlsx"))
    write_ods(os.path.join(folder, "odfpy.ods"))
