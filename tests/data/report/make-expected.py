#!/usr/bin/env python3
"""Writes the expected exports of result-list.xml, by hand from literal lines, in CP949."""
from pathlib import Path

here = Path(__file__).resolve().parent


def export(fifth_fields):
    lines = [
        "일시: \t2026년 12월 16일 - 09시 05분 07초\t사용자: \tuser01",
        "",
        "검사파일 수 : 120",
        "검출파일 수 : 4",
        "미처리 파일수 : 1",
        "암호화 파일수 : 1",
        "삭제 파일수 : 1",
        "총 검출패턴수 : 10",
        "",
        "파일명\t파일위치\t검출패턴수\t처리현황",
        f"계약서.hwp\t/home/user/문서/\t3\t미처리\t{fifth_fields[0]}\t1",
        f"scan.JPG\t/home/user/Pictures/\t2\t암호화\t{fifth_fields[1]}\t2",
        f"old.zip\t/home/user/data/\t5\t삭제\t{fifth_fields[2]}\t4",
        f"restored.xlsx\t/home/user/data/\t1\t복호화\t{fifth_fields[3]}\t5",
        "",
        "",
        "",
        "<COMPANYID>CO100</COMPANYID>",
        "<DEPCODE>D7</DEPCODE>",
        "<USERID>user01</USERID>",
        "<SEARCHID>S-20261216-0001</SEARCHID>",
        "<REPORT END>",
    ]
    return ("\r\n".join(lines) + "\r\n").encode("cp949")


(here / "expected-export.xls").write_bytes(export(["", "", "", ""]))
(here / "expected-export-wyvex.xls").write_bytes(export(["", "W-77", "W-78", ""]))
