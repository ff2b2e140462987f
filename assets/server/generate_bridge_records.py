#!/usr/bin/env python3
"""Writes the project server's bridge records of the unit 青龙河特大桥 (unit project 101) into
Records/: its bridges, their progress per component kind, the daily detail of every component
number and the unit's inspections. Records of other unit projects already in those files are
kept. The bridges and component numbers are those of the bridge model (../bridge):

  QLH_Left  5001 青龙河特大桥左幅   8 spans, K12+350 - K12+590: some kinds complete, some
                                    partial, 湿接缝 empty; GL-1 has no detail record
  QLH_Right 5002 青龙河特大桥右幅   8 spans: as the left one, and the precast beam 1-1 listed
                                    twice (both groups YZL_L and YZL_R use the same numbers)
  QLH_Ramp  5003 龙门互通A匝道桥    5 spans: every kind complete, so the deck (QM) shows done

Inspections (below QLH_Left/QLH_Left, points 30 m apart from K12+350): one safety inspection
at K12+395 (point 1) and three quality inspections around K12+470 (point 4).
Run it again after changing it; the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDS = os.path.join(HERE, "Records")
UNIT = 101

BRIDGES = [
    # bim id, project id, name, spans, pile start metre (after K12+000)
    ("QLH_Left", 5001, "青龙河特大桥左幅", 8, 350.0),
    ("QLH_Right", 5002, "青龙河特大桥右幅", 8, 352.0),
    ("QLH_Ramp", 5003, "龙门互通A匝道桥", 5, 470.0),
]
SPAN = 30.0

KINDS = [  # code, value, display name, counting word
    ("QM", 0, "全部", "跨"), ("ZJ", 1, "桩基", "根"), ("XL", 2, "系梁", "个"), ("CT", 3, "承台", "个"),
    ("DZ", 4, "墩柱", "根"), ("GL", 5, "盖梁", "个"), ("TS", 6, "台身", "座"), ("YZL", 8, "预制梁", "片"),
    ("SJF", 13, "湿接缝", "道"),
]
MISSING_DETAIL = {"GL-1"}


def numbers(spans):
    """Component numbers of a bridge by kind code, as the model names its components."""
    n = {k[0]: [] for k in KINDS}
    for k in range(spans + 1):
        n["ZJ"] += ["ZJ-%d-1" % k, "ZJ-%d-2" % k]
        if k in (0, spans):
            n["TS"].append("TS-%d" % k)
            continue
        n["CT"].append("CT-%d" % k)
        n["DZ"] += ["DZ-%d-1" % k, "DZ-%d-2" % k]
        n["XL"].append("XL-%d" % k)
        n["GL"].append("GL-%d" % k)
    beams = ["%d-%d" % (j, b) for j in range(1, spans + 1) for b in (1, 2)]
    # Both groups YZL_L and YZL_R use these numbers; the server lists each number once.
    n["YZL"] = beams
    n["QM"] = ["QM-%d" % j for j in range(1, spans + 1)]
    return n


def finished(bim, total):
    if bim == "QLH_Ramp":
        return {k: list(v) for k, v in total.items()}
    done = {
        "ZJ": list(total["ZJ"]), "CT": list(total["CT"]), "DZ": list(total["DZ"]),
        "TS": total["TS"][:1],
        "XL": [x for x in total["XL"] if int(x.split("-")[1]) <= 5],
        "GL": [x for x in total["GL"] if int(x.split("-")[1]) <= 4],
        "YZL": ["%d-%d" % (j, b) for j in range(1, 6) for b in (1, 2)],
        "QM": ["QM-%d" % j for j in range(1, 6)],
        "SJF": [],
    }
    if bim == "QLH_Right":
        done["YZL"] = ["1-1", "1-1", "1-2", "2-1", "2-2"]
    return done


def pile(m):
    return "%d" % (12 + int(m // 1000)), "%07.3f" % (m % 1000)


def load(name):
    path = os.path.join(RECORDS, name + ".json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write(name, obj):
    with open(os.path.join(RECORDS, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def paged(result):
    n = len(result)
    return {"total_count": n, "total_pages": 1 if n else 0, "page": 1 if n else 0, "page_size": n,
            "result": result}


def main():
    projects = [r for r in load("QueryProjectInfoBridgeProjectResponse")["result"]
                if r["bridge_project_bridge_unit_id_union"] != UNIT]
    summaries = [r for r in load("QueryProgressRateSummaryResponse")["result"] if r["bridge_unit_id"] != UNIT]
    done_numbers = set()
    all_numbers = []
    for bim, pid, name, spans, start in BRIDGES:
        end = start + SPAN * spans
        sk, sm = pile(start)
        ek, em = pile(end)
        projects.append({
            "bridge_project_bridge_unit_id_union": UNIT, "bridge_project_id": pid, "bridge_project_name": name,
            "bridge_project_bim_id": bim, "bridge_project_pile_prefix": "K",
            "bridge_project_pile_start_kilo": sk, "bridge_project_pile_start_meter": sm,
            "bridge_project_pile_end_kilo": ek, "bridge_project_pile_end_meter": em,
            "bridge_project_pile_length": "%.1f" % (end - start)})
        total = numbers(spans)
        done = finished(bim, total)
        details = []
        for code, value, cn, unit in KINDS:
            t, d = total[code] if code != "SJF" else [], done[code]
            details.append({
                "bridge_component_type": value, "bridge_component_type_string": cn,
                "rate_daily_progress_detail_unit": unit, "total_num": len(t),
                "rate_month_plan_detail_num": min(len(t), len(d) + 2), "rate_daily_progress_detail_num": len(d),
                "not_finished": max(0, len(t) - len(d)),
                "bridge_component_number_finish": d, "bridge_component_number_total": t,
                "total_finished_percent": round(100.0 * len(d) / len(t), 1) if t else 0.0})
            if bim == "QLH_Left" or code not in ("QM", "ZJ", "XL", "CT", "DZ", "GL", "TS", "YZL"):
                done_numbers.update(d)
            for x in t:
                if x not in all_numbers:
                    all_numbers.append(x)
        if bim == "QLH_Ramp":  # the ramp's abutment number exists only there
            done_numbers.add("TS-%d" % spans)
        summaries.append({"bridge_unit_id": UNIT, "bridge_project_id": pid, "bridge_project_name": name,
                          "bridge_project_bim_id": bim, "details": details})
    write("QueryProjectInfoBridgeProjectResponse", paged(projects))
    write("QueryProgressRateSummaryResponse", paged(summaries))

    rows = []
    for i, x in enumerate(all_numbers):
        if x in MISSING_DETAIL:
            continue
        day = "2024-03-%02d" % (1 + i % 28)
        ok = x in done_numbers
        rows.append({"bridge_component_number": x,
                     "rate_daily_progress_detail_day": day if ok else "",
                     "rate_daily_progress_detail_construction": "路桥第三工区" if ok else "",
                     "rate_daily_progress_detail_supervision": "华通监理" if ok else "",
                     "rate_daily_progress_detail_date": (day + " %02d:30" % (8 + i % 10)) if ok else ""})
    write("QueryProjectInfoBridgeComponentRateDailyDetailResponse", paged(rows))

    inspections = [r for r in load("QueryInspectionRectificationUnitResponse")["result"]
                   if not (r["unit_id"] == UNIT and r["project_unit_type"] == 2)]
    inspections.append({
        "unit_id": UNIT, "orvex_flag": "QLH_Left/QLH_Left", "project_unit_type": 2,
        "pile_start": "12+350", "pile_end": "12+590",
        "safety_inspections": [
            {"inspection_id": "S-2024-001", "inspection_pile": "12+395", "inspection_topic": "临边防护缺失",
             "inspection_date": "2024-03-08", "inspection_type": 0}],
        "quality_inspections": [
            {"inspection_id": "Q-2024-007", "inspection_pile": "12+470", "inspection_topic": "钢筋保护层不足",
             "inspection_date": "2024-03-09", "inspection_type": 1},
            {"inspection_id": "Q-2024-008", "inspection_pile": "12+472", "inspection_topic": "模板接缝漏浆",
             "inspection_date": "2024-03-10", "inspection_type": 1},
            {"inspection_id": "Q-2024-009", "inspection_pile": "12+475", "inspection_topic": "混凝土表面蜂窝",
             "inspection_date": "2024-03-11", "inspection_type": 1}]})
    write("QueryInspectionRectificationUnitResponse", {"result": inspections})


if __name__ == "__main__":
    main()
