#!/usr/bin/env python3
"""Prints an xlsx workbook as JSON, read with openpyxl, for the export tests.

Every stored cell with its type, value, font, alignment and number format; the column
ranges with their widths and styles; the rows with explicit heights.
"""
import json
import sys

import openpyxl


def color_of(font):
    if font.color is None or font.color.type != "rgb":
        return None
    return font.color.rgb[-6:].upper()


def style_of(item):
    return {
        "font": {"name": item.font.name, "size": float(item.font.sz) if item.font.sz else None,
                 "color": color_of(item.font), "bold": bool(item.font.b), "italic": bool(item.font.i)},
        "horizontal": item.alignment.horizontal,
        "vertical": item.alignment.vertical,
        "wrap": bool(item.alignment.wrap_text),
        "number_format": item.number_format,
    }


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None and not cell.has_style:
                    continue
                entry = style_of(cell)
                entry["type"] = {"n": "number", "s": "text"}.get(cell.data_type, cell.data_type)
                entry["value"] = cell.value
                cells[cell.coordinate] = entry
        columns = []
        for dimension in sheet.column_dimensions.values():
            entry = style_of(dimension)
            entry.update({"min": dimension.min, "max": dimension.max, "width": dimension.width})
            columns.append(entry)
        rows = {str(index): dimension.ht for index, dimension in sheet.row_dimensions.items() if dimension.ht}
        setup = sheet.page_setup
        sheets.append({"name": sheet.title, "max_row": sheet.max_row, "max_column": sheet.max_column,
                       "cells": cells, "columns": columns, "row_heights": rows,
                       "freeze_panes": sheet.freeze_panes, "orientation": setup.orientation,
                       "fit_to_page": bool(sheet.sheet_properties.pageSetUpPr
                                           and sheet.sheet_properties.pageSetUpPr.fitToPage),
                       "fit_to_width": 1 if setup.fitToWidth is None else int(setup.fitToWidth),  # 1 when left out
                       "fit_to_height": 1 if setup.fitToHeight is None else int(setup.fitToHeight)})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
