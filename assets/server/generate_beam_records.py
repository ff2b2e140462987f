#!/usr/bin/env python3
"""Writes the project server's beam pieces of the yard 一号预制梁场 (unit project 103) into
Records/QueryWisdomBeamPieceInfoResponse.json. Bed numbers are those of the yard model
(../beamyard): steel binding beds BZ-01..04, casting beds LM-01..06, storage beds CL-01..04
(30 m area) and CL-05..06 (25 m area).

  the first record   a 30 m beam being cured on LM-02, so the 30 m storage area is shown
  production         beams in every step from not started (0) to grouting (6), one erected (8)
  CL-01              nine 30 m beams: two full layers of four and one beam on the third
  CL-02              30 m, a 25 m beam stored in the 30 m area (wrong length), 30 m, and last a
                     beam of the unknown kind text "T梁"
Run it again after changing it; the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FILE = os.path.join(HERE, "Records", "QueryWisdomBeamPieceInfoResponse.json")
FIELD = 103
FIELD_NAME = "一号预制梁场"
LEFT, RIGHT = "青龙河特大桥左幅", "青龙河特大桥右幅"
KIND = "预制梁"
TIMES = ["bz", "lm", "jz", "yh", "zl", "yf", "cl"]


def beam(bridge, serial, position, length, status, bz="", lm="", cl="", kind=KIND):
    r = {"beam_field_id": FIELD, "beam_field_name": FIELD_NAME, "daily_progress_info_name": bridge,
         "daily_progress_info_serial": serial, "daily_progress_info_type": kind,
         "wisdom_beam_piece_position": position, "daily_progress_info_length": length,
         "daily_progress_info_tong": "C50", "wisdom_beam_piece_status": status,
         "daily_progress_info_bz_num": bz, "daily_progress_info_lm_num": lm, "daily_progress_info_cl_num": cl}
    # Every step reached so far has its day, one day apart from 2024-03-01.
    for i, t in enumerate(TIMES):
        r["daily_progress_info_" + t] = "2024-03-%02d" % (1 + i * 2) if 1 <= status and i < min(status, 7) else ""
    return r


def records():
    out = [
        beam(LEFT, "3-1", 1, "30", 4, "BZ-01", "LM-02"),
        beam(LEFT, "3-2", 2, "30", 0, "BZ-01"),
        beam(LEFT, "4-1", 1, "30", 1, "BZ-01"),
        beam(LEFT, "4-2", 2, "30", 1, "BZ-02"),
        beam(LEFT, "5-1", 3, "30", 2, "BZ-03", "LM-01"),
        beam(LEFT, "5-2", 1, "30", 3, "BZ-03", "LM-03"),
        beam(RIGHT, "3-1", 2, "30", 5, "BZ-04", "LM-04"),
        beam(RIGHT, "3-2", 3, "30", 6, "BZ-04", "LM-05"),
        beam(RIGHT, "1-1", 1, "30", 8, "BZ-02", "LM-06", "CL-03"),
    ]
    # Nine stored 30 m beams on CL-01: spans 1 and 2 of the left bridge, then span 1 of the right.
    serials = [(LEFT, "1-%d" % b) for b in (1, 2, 3, 4)] + [(LEFT, "2-%d" % b) for b in (1, 2, 3, 4)] + [(RIGHT, "1-2")]
    for i, (bridge, serial) in enumerate(serials):
        out.append(beam(bridge, serial, (1, 2, 2, 3)[i % 4], "30", 7, "BZ-0%d" % (1 + i % 4), "LM-0%d" % (1 + i % 6),
                        "CL-01"))
    out += [
        beam(RIGHT, "2-1", 1, "30", 7, "BZ-01", "LM-01", "CL-02"),
        beam(RIGHT, "2-2", 2, "25", 7, "BZ-02", "LM-02", "CL-02"),
        beam(RIGHT, "2-3", 2, "30", 7, "BZ-03", "LM-03", "CL-02"),
        beam(RIGHT, "2-4", 3, "30", 7, "BZ-04", "LM-04", "CL-02", kind="T梁"),
    ]
    return out


def main():
    result = records()
    n = len(result)
    doc = {"total_count": n, "total_pages": 1, "page": 1, "page_size": n, "result": result}
    with open(FILE, "w", encoding="utf-8") as f:
        f.write("{\n  \"total_count\": %d, \"total_pages\": 1, \"page\": 1, \"page_size\": %d,\n  \"result\": [\n" % (n, n))
        f.write(",\n".join("    " + json.dumps(r, ensure_ascii=False) for r in doc["result"]))
        f.write("\n  ]\n}\n")


if __name__ == "__main__":
    main()
