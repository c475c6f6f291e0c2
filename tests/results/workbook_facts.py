#!/usr/bin/env python3
"""Reads an .xlsx workbook with nothing but Python's standard library and prints
what a spreadsheet program would see, one fact a line, for the workbook tests:

    sheets NAME...
    cell SHEET!REF n|s|blank VALUE FORMAT FILL  (VALUE as JSON, numbers to 9 decimals;
                                              FILL "-" for none)
    pane SHEET YSPLIT STATE
    autofilter SHEET REF
    name NAME VALUE
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{http://schemas.openxmlformats.org/package/2006/relationships}"
BUILT_IN = {0: "General", 1: "0", 2: "0.00", 14: "mm-dd-yy", 20: "h:mm", 21: "h:mm:ss", 49: "@"}


def main(path):
    book = zipfile.ZipFile(path)
    workbook = ET.fromstring(book.read("xl/workbook.xml"))
    rels = ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels.iter(P + "Relationship")}

    strings = []
    if "xl/sharedStrings.xml" in book.namelist():
        for si in ET.fromstring(book.read("xl/sharedStrings.xml")).iter(M + "si"):
            strings.append("".join(t.text or "" for t in si.iter(M + "t")))

    styles = ET.fromstring(book.read("xl/styles.xml"))
    formats = dict(BUILT_IN)
    for f in styles.iter(M + "numFmt"):
        formats[int(f.get("numFmtId"))] = f.get("formatCode")
    fills = []
    for fill in styles.find(M + "fills"):
        colour = fill.find(M + "patternFill/" + M + "fgColor")
        fills.append(colour.get("rgb") if colour is not None and colour.get("rgb") else "-")
    xfs = [(int(x.get("numFmtId", 0)), int(x.get("fillId", 0)))
           for x in styles.find(M + "cellXfs")]

    sheets = workbook.find(M + "sheets")
    print("sheets", " ".join(s.get("name") for s in sheets))
    for sheet in sheets:
        name = sheet.get("name")
        xml = ET.fromstring(book.read("xl/" + targets[sheet.get(R + "id")]))
        for c in xml.iter(M + "c"):
            num_fmt, fill = xfs[int(c.get("s", 0))]
            v = c.find(M + "v")
            if c.get("t") == "s":
                kind, value = "s", strings[int(v.text)]
            elif c.get("t") == "inlineStr":
                kind, value = "s", "".join(t.text or "" for t in c.iter(M + "t"))
            elif v is None:
                kind, value = "blank", ""
            else:
                kind, value = "n", round(float(v.text), 9)
            print("cell", f"{name}!{c.get('r')}", kind, json.dumps(value),
                  json.dumps(formats.get(num_fmt, "?")), fills[fill])
        for pane in xml.iter(M + "pane"):
            print("pane", name, pane.get("ySplit"), pane.get("state"))
        for f in xml.iter(M + "autoFilter"):
            print("autofilter", name, f.get("ref"))
    names = workbook.find(M + "definedNames")
    for n in names if names is not None else []:
        print("name", n.get("name"), n.text)


if __name__ == "__main__":
    main(sys.argv[1])
