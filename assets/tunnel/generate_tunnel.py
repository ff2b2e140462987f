#!/usr/bin/env python3
"""Writes the tunnel progress scene's sample sources next to this script: the tunnel scene
("BIMTunnel"), the tunnel model template ("Tunnel_BYS") with a part template for every part code
and the bench rock, the panel templates (UI_BIMTunnel, UI_BIMTunnel3D, UI_RockLevel3D); and the
project server's tunnel data: the tunnel configuration, the progress file, the rock grades and
the tunnel's inspections. Run it again after changing it; the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "server")
UI = 5
TUNNEL_ID = 102
PILE_START, PILE_END = "15+000", "15+600"


def write(path, obj):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def rt(**kw):
    d = {"type": "RectTransform"}
    d.update(kw)
    return d


def node(name, comps, children=None, active=True, **extra):
    n = {"name": name, "layer": UI, "components": comps}
    if not active:
        n["active"] = False
    if children:
        n["children"] = children
    n.update(extra)
    return n


def text(name, s, size=26, color=(1, 1, 1, 1), align=3, children=None, **r):
    return node(name, [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align,
                                  "color": list(color)}], children)


def image(name, color, children=None, active=True, **r):
    return node(name, [rt(**r), {"type": "Image", "color": list(color)}], children, active)


def button(name, label, pos, width=150):
    return node(name, [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=pos,
                          sizeDelta=[width, 56]), {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                       {"type": "Button"}],
                [text("Text", label, 24, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])


# ---- the tunnel model template ---------------------------------------------------------------
# The tunnel runs along world +Z from its start at the origin. The part templates stand under
# "Tunnel", which is turned so that its right axis runs along the tunnel (inspection marks step
# along it); each part is turned back to face +Z. Parts are unit-length slabs at their own
# height, so the model reads as a chart of the parts from the side.
PARTS = [  # code, height, colour; "YG" before "YGGJ"/"YGHT" and "EC" before "ECGJ" (prefix rule)
    ("CZS", 14, [0.25, 0.6, 0.95, 1]), ("CZX", 10, [0.2, 0.75, 0.55, 1]),
    ("YG", 6, [0.85, 0.65, 0.3, 1]), ("YGGJ", 3, [0.8, 0.4, 0.3, 1]), ("YGHT", 0, [0.6, 0.6, 0.6, 1]),
    ("EC", 18, [0.6, 0.45, 0.85, 1]), ("ECGJ", 22, [0.9, 0.45, 0.7, 1]),
    ("ZDLG", -3, [0.4, 0.8, 0.9, 1]), ("YDLG", -6, [0.3, 0.55, 0.7, 1]),
    ("ZPC", -9, [0.9, 0.85, 0.35, 1]), ("PSG", -12, [0.5, 0.7, 0.3, 1]),
]
ROCK = [("STJ", 14, [0.45, 0.33, 0.25, 1]), ("XTJ", 10, [0.38, 0.28, 0.22, 1])]


def tunnel_model():
    materials = []

    def slab(name, y, color, turned):
        materials.append({"name": name, "color": color, "shader": "Standard"})
        n = {"name": name, "position": [0, y, 0], "mesh": {"shape": "cube", "size": [8, 3, 1],
                                                          "material": len(materials) - 1}}
        if turned:
            n["rotation"] = [0, 90, 0]
        return n

    tunnel = {"name": "Tunnel", "rotation": [0, -90, 0],
              "children": [slab(c + "_Part", y, col, True) for c, y, col in PARTS]}
    rock = {"name": "Rock", "children": [slab(c + "_Rock", y, col, False) for c, y, col in ROCK]}
    pivot = {"name": "TunnelProgressPivot", "active": False,
             "children": [{"name": "RockLevelRoot", "position": [8, 30, 0]},
                          {"name": "3DUIPivotPoint", "position": [8, 58, 0], "rotation": [0, -90, 0]}]}
    write(os.path.join(HERE, "models", "Tunnel_BYS.prefab.json"),
          {"materials": materials, "root": {"name": "Tunnel_BYS", "children": [tunnel, rock, pivot]}})


def tunnel_scene():
    camera = {"name": "Main Camera", "tag": "MainCamera", "position": [360, 60, 300],
              "rotation": [4, -90, 0],
              "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 1,
                              "farClipPlane": 5000, "backgroundColor": [0.16, 0.18, 0.22, 1]}]}
    write(os.path.join(HERE, "BIMTunnel.scene.json"), {"nodes": [camera]})


# ---- panels ----------------------------------------------------------------------------------
def ui_bimtunnel():
    dropdown = node("Dropdown_Project",
                    [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[20, -190],
                        sizeDelta=[380, 56]),
                     {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                     {"type": "Dropdown", "captionText": "Label", "template": "Template",
                      "itemText": "Template/Viewport/Content/Item/Item Label"}],
                    [text("Label", "切换项目", 24, align=4, anchorMin=[0, 0], anchorMax=[1, 1],
                          sizeDelta=[-40, 0]),
                     node("Template", [rt(anchorMin=[0, 0], anchorMax=[1, 0], pivot=[0.5, 1], sizeDelta=[0, 300]),
                                       {"type": "Image", "color": [0.08, 0.2, 0.34, 1]},
                                       {"type": "ScrollRect", "content": "Viewport/Content",
                                        "viewport": "Viewport", "horizontal": False}],
                          [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                             {"type": "RectMask2D"}],
                                [node("Content", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                                     sizeDelta=[0, 56])],
                                      [node("Item", [rt(anchorMin=[0, 0.5], anchorMax=[1, 0.5], sizeDelta=[0, 56]),
                                                     {"type": "Toggle", "graphic": "Item Checkmark"}],
                                            [image("Item Background", [0.1, 0.26, 0.42, 1], anchorMin=[0, 0],
                                                   anchorMax=[1, 1], sizeDelta=[0, 0]),
                                             image("Item Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0],
                                                   anchorMax=[0, 1], pivot=[0, 0.5], sizeDelta=[8, 0]),
                                             text("Item Label", "选项", 24, align=4, anchorMin=[0, 0],
                                                  anchorMax=[1, 1], sizeDelta=[0, 0])])])])],
                          active=False)])
    full = node("Toggle_FullScreen", [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1],
                                         anchoredPosition=[20, -330], sizeDelta=[150, 56]),
                                      {"type": "Image", "color": [0.1, 0.16, 0.24, 0.85]},
                                      {"type": "Toggle", "isOn": False}],
                [text("Label", "全屏", 24, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    root = {"name": "UI_BIMTunnel", "layer": UI,
            "components": [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[0, 0],
                              sizeDelta=[420, 400]),
                           {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]}],
            "children": [text("Text_Pile", "起止桩号:", 26, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0, 1],
                              anchoredPosition=[20, -16], sizeDelta=[-40, 40]),
                         text("Text_Length", "总长度:", 26, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0, 1],
                              anchoredPosition=[20, -66], sizeDelta=[-40, 40]),
                         text("Text_Remain", "剩余长度:", 26, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0, 1],
                              anchoredPosition=[20, -116], sizeDelta=[-40, 40]),
                         dropdown,
                         button("Button_Reset", "复位", [20, -260], 120),
                         button("Button_Progress", "进度", [150, -260], 120),
                         button("Button_Back", "返回", [280, -260], 120),
                         full]}
    write(os.path.join(HERE, "UI_BIMTunnel", "UI_BIMTunnel.prefab.json"), {"root": root})


# The 3D panels stand in the scene, turned to face the camera on the tunnel's right side; one
# panel unit is 0.2 m, so a window is 80 m wide along the tunnel.
SCALE_3D = 0.2


def world_canvas(name, size, children):
    return {"name": name, "layer": UI,
            "components": [rt(sizeDelta=size, pivot=[0.5, 0]), {"type": "Canvas", "renderMode": 2}],
            "rotation": [0, -90, 0], "scale": [SCALE_3D] * 3, "children": children}


def ui_bimtunnel3d():
    row = node("Text_Type", [rt(sizeDelta=[360, 60]),
                             {"type": "Text", "text": "部位", "fontSize": 24, "color": [1, 0.85, 0.4, 1]},
                             {"type": "LayoutElement", "preferredHeight": 60}],
               [text("Text_Plie", "桩号", 20, anchorMin=[0, 0], anchorMax=[1, 0.5], sizeDelta=[0, 0])])
    tab = node("Toggle_Tab", [rt(sizeDelta=[120, 40]), {"type": "Image", "color": [0.1, 0.26, 0.42, 1]},
                              {"type": "Toggle", "graphic": "Checkmark"},
                              {"type": "LayoutElement", "preferredWidth": 120, "preferredHeight": 40}],
               [image("Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0], anchorMax=[1, 0.12], sizeDelta=[0, 0]),
                text("Text_Tab", "日期", 18, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    tabs = node("LayoutGroup_Tab", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                       anchoredPosition=[0, -90], sizeDelta=[-20, 40]),
                                    {"type": "HorizontalLayoutGroup", "spacing": 4, "childControlWidth": True,
                                     "childControlHeight": True, "childForceExpandWidth": False},
                                    {"type": "ToggleGroup", "allowSwitchOff": False}], [tab])
    scroll = node("ScrollRect_Progress",
                  [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -136],
                      sizeDelta=[-20, -146]),
                   {"type": "ScrollRect", "content": "Viewport/LayoutGroup_Progress", "viewport": "Viewport",
                    "horizontal": False}],
                  [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                     {"type": "RectMask2D"}],
                        [node("LayoutGroup_Progress",
                              [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                               {"type": "VerticalLayoutGroup", "spacing": 4, "childControlHeight": True,
                                "childControlWidth": True, "childForceExpandHeight": False},
                               {"type": "ContentSizeFitter", "verticalFit": 2}], [row])])])
    body = image("Background", [0.03, 0.1, 0.18, 0.88], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0],
                 children=[text("Text_Dig", "开挖", 28, color=(0.4, 0.8, 1, 1), anchorMin=[0, 1], anchorMax=[1, 1],
                                pivot=[0.5, 1], anchoredPosition=[10, -8], sizeDelta=[-20, 36]),
                           text("Text_Time", "时间", 22, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                anchoredPosition=[10, -48], sizeDelta=[-20, 32]),
                           tabs, scroll])
    write(os.path.join(HERE, "UI_BIMTunnel3D", "UI_BIMTunnel3D.prefab.json"),
          {"root": world_canvas("UI_BIMTunnel3D", [400, 420], [body])})


def ui_rocklevel3d():
    children = [image("background", [0.15, 0.12, 0.1, 0.9], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0],
                      children=[text("Mileage", "桩号", 26, align=4, anchorMin=[0, 0], anchorMax=[1, 0.5],
                                     sizeDelta=[0, 0])]),
                text("RockNum", "围岩", 40, color=(1, 0.7, 0.3, 1), align=4, anchorMin=[0, 0.5], anchorMax=[1, 1],
                     sizeDelta=[0, 0])]
    write(os.path.join(HERE, "UI_RockLevel3D", "UI_RockLevel3D.prefab.json"),
          {"root": world_canvas("UI_RockLevel3D", [200, 120], children)})


# ---- server data -----------------------------------------------------------------------------
def progress(location_type, part, start, end, date, end_date):
    s = float(start.split("+")[1])
    e = float(end.split("+")[1])
    return {"dig_method": 1, "part_proj": part, "part_date": date, "end_date": end_date,
            "pile_length": "%.1f" % abs(e - s), "location_start": start, "location_end": end,
            "length": "%g" % abs(e - s), "location_type": location_type}


def server_data():
    config = {
        "assetName": ["Tunnel_BYS"], "EachBlockRange": 0, "InsideOffset": 0,
        "cameraConfig": {"cameraObjName": "Main Camera", "nearClipPlane": 1, "farClipPlane": 5000,
                         "clampRange": True, "clampX": True, "clampY": True, "clampZ": True,
                         "range": {"center": {"x": 300, "y": 200, "z": 300}, "extents": {"x": 400, "y": 190, "z": 500}},
                         "clampPitchAngle": True, "minPitch": 0, "maxPitch": 89, "collisionLayerMask": ["Default"],
                         "originalPosition": {"x": 360, "y": 60, "z": 300}, "originalPitch": 4,
                         "originalYaw": 270},
        "minimapData": {"mapPosition": {"x": 0, "y": 0}},
        "uiData": {}}
    write(os.path.join(SERVER, "Config", "config_tunnel_bys.json"), config)

    # An increasing tunnel: the heading with a gap, an out-of-order pair and a grouped pair of
    # windows; the lower bench overlapping itself; the lining and invert parts behind the face.
    extra = [
        progress(1, "全断面", "15+000", "15+120", "2024-01-05", "2024-02-10"),
        progress(1, "上台阶", "15+120", "15+200", "2024-02-11", "2024-03-05"),
        progress(1, "上台阶", "15+230", "15+300", "2024-03-12", "2024-03-30"),
        progress(1, "上台阶", "15+380", "15+420", "2024-04-20", "2024-04-28"),
        progress(1, "上台阶", "15+320", "15+360", "2024-04-02", "2024-04-15"),
        progress(2, "下台阶", "15+000", "15+150", "2024-01-20", "2024-03-01"),
        progress(2, "下台阶", "15+140", "15+260", "2024-03-02", "2024-04-01"),
        progress(6, "仰拱", "15+000", "15+110", "2024-02-01", "2024-03-10"),
        progress(5, "仰拱钢筋绑扎", "15+000", "15+115", "2024-01-28", "2024-03-08"),
        progress(7, "仰拱回填", "15+000", "15+105", "2024-02-05", "2024-03-12"),
        progress(4, "二衬", "15+000", "15+100", "2024-02-15", "2024-03-20"),
        progress(3, "二衬钢筋绑扎", "15+000", "15+130", "2024-02-10", "2024-03-18"),
        progress(8, "左侧电缆沟", "15+000", "15+090", "2024-03-01", "2024-03-25"),
        progress(9, "右侧电缆沟", "15+000", "15+090", "2024-03-01", "2024-03-25"),
        progress(10, "中心排水沟", "15+000", "15+080", "2024-03-05", "2024-03-28"),
        progress(11, "排水管", "15+000", "15+095", "2024-03-05", "2024-03-28"),
    ]
    write(os.path.join(SERVER, "Config", "QueryProgressTunnelSummaryResponse.json"),
          {"total_count": 1, "total_pages": 1, "page": 1, "page_size": 1,
           "result": [{"tunnel_unit_id": TUNNEL_ID, "pile_start": PILE_START, "pile_end": PILE_END,
                       "progress": 41.5, "extra": extra}]})

    write(os.path.join(SERVER, "Records", "QueryProjectInfoProjectBuildRockResponse.json"),
          {"total_count": 2, "total_pages": 1, "page": 1, "page_size": 2,
           "result": [{"project_build_id_union": TUNNEL_ID, "project_build_rock_id": 1, "rock_pile_start": "15+000",
                       "rock_pile_end": "15+250", "lining_pile_length": "250", "rock": "IV"},
                      {"project_build_id_union": TUNNEL_ID, "project_build_rock_id": 2, "rock_pile_start": "15+250",
                       "rock_pile_end": "15+600", "lining_pile_length": "350", "rock": "III"}]})

    # The tunnel's inspections join the other unit projects' records of the same file.
    path = os.path.join(SERVER, "Records", "QueryInspectionRectificationUnitResponse.json")
    with open(path, encoding="utf-8") as f:
        inspections = json.load(f)
    inspections["result"] = [r for r in inspections["result"] if r.get("unit_id") != TUNNEL_ID]
    # The reply is not paged: the project server reads only its result list.
    inspections.pop("total_count", None)

    def insp(i, pile, topic, kind):
        return {"inspection_id": "T%d" % i, "inspection_pile": pile, "inspection_topic": topic,
                "inspection_date": "2024-04-%02d" % (i + 1), "inspection_type": kind}
    inspections["result"].append({
        "unit_id": TUNNEL_ID, "orvex_flag": "Tunnel_BYS", "project_unit_type": 3,
        "pile_start": PILE_START, "pile_end": PILE_END,
        "safety_inspections": [insp(1, "15+160", "拱顶掉块", 0), insp(2, "15+250", "支护不及时", 0),
                               insp(3, "15+262", "通风不足", 0)],
        "quality_inspections": [insp(4, "15+100", "二衬厚度不足", 1)]})
    write(path, inspections)


if __name__ == "__main__":
    tunnel_model()
    tunnel_scene()
    ui_bimtunnel()
    ui_bimtunnel3d()
    ui_rocklevel3d()
    server_data()
