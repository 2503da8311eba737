#!/usr/bin/python3
"""Reads a workbook with openpyxl and prints what a spreadsheet user would see, as JSON:
the sheet names, and of the first sheet its column widths, its last row and every written cell
(value, data type, bold, font size), and the reader's warnings. Exits 1 with the reason when the workbook does not open."""
import json
import sys
import warnings

import openpyxl


def main(path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception as exc:  # any failure to open is the finding
            print(f"{type(exc).__name__}: {exc}")
            return 1
    ws = wb.worksheets[0]
    cells = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            cells[cell.coordinate] = {
                "value": cell.value,
                "type": cell.data_type,
                "bold": bool(cell.font.b),
                "size": cell.font.sz,
            }
    widths = {letter: dim.width for letter, dim in ws.column_dimensions.items()}
    # The fixed stylesheet has no named cell style, which openpyxl notes as a warning and mends.
    print(json.dumps({"sheets": wb.sheetnames, "widths": widths, "maxRow": ws.max_row, "cells": cells,
                      "warnings": [str(w.message) for w in caught]}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
