#!/usr/bin/python3
"""Prints the records that python3-dbfread reads from a table, one repr() per line.

Usage: dbfread_records.py TABLE.dbf [ENCODING]
"""
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else None,
                    char_decode_errors='replace', ignore_missing_memofile=True)
for record in table:
    print(repr(list(record.values())))
