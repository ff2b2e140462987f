#!/usr/bin/env python3
"""Writes the geology prediction scene's sample sources: the scene ("TunnelPrediction"), the
prediction model template ("Tunnel_Predict": part templates, bench rock and the display nodes
of the prediction), the two panels (UI_TunnelPrediction, UI_TunnelPredict3DUI), the prediction
configuration in ../server/Config and the prediction records the demo's host sends
(../demo/prediction_records.json). Run it again after changing it; the output is
deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
UI = 5

# The tunnel runs along +Z from the template origin; one metre of chainage is one unit.
TUNNEL_START = "15+000"
TUNNEL_END = "16+480"
# Where the prediction labels face: the camera looks along the tunnel from behind its left side.
CAMERA = {"position": [-62, 24, 196], "pitch": 12, "yaw": 42}


def rt(**kw):
    d = {"type": "RectTransform"}
    d.update(kw)
    return d


def node(name, comps, children=None, active=True, scale=None, position=None):
    n = {"name": name, "layer": UI, "components": comps}
    if not active:
        n["active"] = False
    if scale is not None:
        n["scale"] = [scale] * 3
    if position is not None:
        n["position"] = position
    if children:
        n["children"] = children
    return n


def stretch(**kw):
    d = dict(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    d.update(kw)
    return d


def text(name, s, size=26, color=(1, 1, 1, 1), align=3, children=None, active=True, **r):
    return node(name, [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align,
                                  "color": list(color)}], children, active)


def image(name, color, children=None, active=True, extra=None, **r):
    comps = [rt(**r), {"type": "Image", "color": list(color)}]
    if extra:
        comps += extra
    return node(name, comps, children, active)


def button(name, label, color, size=26, active=True, **r):
    return node(name, [rt(**r), {"type": "Image", "color": list(color)}, {"type": "Button"}],
                [text("Text", label, size, align=4, **stretch())], active)


def write(path, obj):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def world_canvas(name, size, children, scale, active=True, position=None, color=None):
    comps = [rt(sizeDelta=size, pivot=[0.5, 0.5]), {"type": "Canvas", "renderMode": 2}]
    if color:
        comps.append({"type": "Image", "color": color})
    return node(name, comps, children, active, scale, position)


# ---- panels ------------------------------------------------------------------------------------

def dropdown():
    item = node("Item", [rt(anchorMin=[0, 0.5], anchorMax=[1, 0.5], sizeDelta=[0, 56]),
                         {"type": "Toggle", "graphic": "Item Checkmark"}],
                [image("Item Background", [0.1, 0.26, 0.42, 1], **stretch()),
                 image("Item Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5],
                       sizeDelta=[8, 0]),
                 text("Item Label", "选项", 24, align=4, **stretch())])
    template = node("Template", [rt(anchorMin=[0, 0], anchorMax=[1, 0], pivot=[0.5, 1], sizeDelta=[0, 300]),
                                 {"type": "Image", "color": [0.08, 0.2, 0.34, 1]},
                                 {"type": "ScrollRect", "content": "Viewport/Content", "viewport": "Viewport",
                                  "horizontal": False}],
                    [node("Viewport", [rt(**stretch()), {"type": "RectMask2D"}],
                          [node("Content", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                               sizeDelta=[0, 56])], [item])])],
                    active=False)
    return node("Dropdown_Project",
                [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[20, -20],
                    sizeDelta=[420, 60]),
                 {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                 {"type": "Dropdown", "captionText": "Label", "template": "Template",
                  "itemText": "Template/Viewport/Content/Item/Item Label"}],
                [text("Label", "隧道", 26, align=4, **stretch(sizeDelta=[-40, 0])), template])


def ui_tunnelprediction():
    info = node("LayoutGroup_Info",
                [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[20, -90],
                    sizeDelta=[420, 150]),
                 {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]},
                 {"type": "VerticalLayoutGroup", "spacing": 4, "childControlHeight": True, "childControlWidth": True,
                  "childForceExpandHeight": False, "padding": [14, 14, 10, 10]}],
                [node(n, [rt(sizeDelta=[392, 40]), {"type": "Text", "text": t, "fontSize": 26,
                                                     "color": [1, 1, 1, 1]},
                          {"type": "LayoutElement", "preferredHeight": 40}])
                 for n, t in (("Text_Pile", "起止桩号:"), ("Text_Length", "总长度"), ("Text_Remain", "剩余长度:"))])
    top_right = dict(anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1])
    root = {"name": "UI_TunnelPrediction", "layer": UI,
            "components": [rt(**stretch())],
            "children": [dropdown(), info,
                         button("Button_Back", "返回", [0.5, 0.15, 0.15, 0.95], anchoredPosition=[-20, -20],
                                sizeDelta=[140, 60], **top_right),
                         button("Button_Detail", "预报详情", [0.1, 0.5, 0.9, 1], anchoredPosition=[-20, -100],
                                sizeDelta=[180, 60], **top_right),
                         button("Button_Progress", "进度", [0.1, 0.5, 0.9, 1], anchoredPosition=[-20, -180],
                                sizeDelta=[140, 60], **top_right),
                         node("Toggle_FullScreen", [rt(anchoredPosition=[-20, -260], sizeDelta=[140, 60], **top_right),
                                                    {"type": "Image", "color": [0.1, 0.16, 0.24, 0.85]},
                                                    {"type": "Toggle", "isOn": False}],
                              [text("Label", "全屏", 24, align=4, **stretch())])]}
    write(os.path.join(HERE, "UI_TunnelPrediction", "UI_TunnelPrediction.prefab.json"), {"root": root})


# World-space templates: copies stand in the scene under the display nodes, facing +Z like the
# tunnel; 1 pixel is LABEL_SCALE metres.
LABEL_SCALE = 0.045


def ui_tunnelpredict3dui():
    grade = world_canvas("RockLevelClasstxt", [360, 110],
                         [text("Text", "围岩等级：", 34, align=4, **stretch())],
                         LABEL_SCALE, active=False, color=[0.03, 0.1, 0.18, 0.8])
    line = world_canvas("RockLevelLine", [8, 420], [image("Line", [1, 1, 1, 0.9], **stretch())],
                        LABEL_SCALE, active=False)
    words = image("TipWords", [0.35, 0.08, 0.05, 0.9], anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 0],
                  anchoredPosition=[0, 6], sizeDelta=[300, 70],
                  children=[text("Text", "灾害", 30, align=4, **stretch())])
    icon = button("Icorn", "!", [0.95, 0.3, 0.1, 1], 48, anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0],
                  sizeDelta=[70, 70])
    icon["children"].append(words)
    tip = world_canvas("RockDisasterTip", [320, 160],
                       [node("Panel", [rt(**stretch())], [icon])], LABEL_SCALE, active=False)
    root = {"name": "UI_TunnelPredict3DUI", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[0, 0], sizeDelta=[10, 10])],
            "children": [grade, line, tip]}
    write(os.path.join(HERE, "UI_TunnelPredict3DUI", "UI_TunnelPredict3DUI.prefab.json"), {"root": root})


# ---- the model template ------------------------------------------------------------------------

# Part templates: code -> (size across, height, centre height, colour). Unit length along Z,
# centred on the tunnel start. The order keeps every shorter code before the longer codes that
# begin with it (YG before YGGJ and YGHT, EC before ECGJ).
PARTS = [
    ("CZS", [12, 5, 1], 7.5, [0.55, 0.55, 0.58, 1]),
    ("CZX", [12, 4, 1], 3.0, [0.48, 0.48, 0.50, 1]),
    ("YG", [12, 1, 1], 0.5, [0.40, 0.40, 0.42, 1]),
    ("YGGJ", [11, 0.3, 1], 1.1, [0.7, 0.45, 0.2, 1]),
    ("YGHT", [11, 0.5, 1], 1.4, [0.5, 0.45, 0.4, 1]),
    ("EC", [13, 0.6, 1], 10.3, [0.75, 0.75, 0.72, 1]),
    ("ECGJ", [12.6, 0.3, 1], 10.0, [0.7, 0.45, 0.2, 1]),
    ("ZDLG", [0.6, 3, 1], 2.5, [0.6, 0.6, 0.6, 1]),
    ("YDLG", [0.6, 3, 1], 2.5, [0.6, 0.6, 0.6, 1]),
    ("ZPC", [2, 0.4, 1], 1.2, [0.3, 0.3, 0.35, 1]),
    ("PSG", [0.5, 0.5, 1], 0.3, [0.2, 0.4, 0.7, 1]),
]
SIDE = {"ZDLG": -5.7, "YDLG": 5.7, "ZPC": -4, "PSG": 4.5}


def model_template():
    materials = []
    tunnel_children = []
    for i, (code, size, y, color) in enumerate(PARTS):
        materials.append({"name": code, "color": color, "shader": "Standard"})
        tunnel_children.append({"name": code + "_Segment", "position": [SIDE.get(code, 0), y, 0],
                                "mesh": {"shape": "cube", "size": size, "material": i}})
    rock_mat = len(materials)
    materials.append({"name": "Rock", "color": [0.36, 0.3, 0.24, 1], "shader": "Standard"})
    rock = {"name": "Rock", "children": [
        {"name": "STJ_Rock", "position": [0, 7.5, 0], "mesh": {"shape": "cube", "size": [12, 5, 1], "material": rock_mat}},
        {"name": "XTJ_Rock", "position": [0, 3.0, 0], "mesh": {"shape": "cube", "size": [12, 4, 1], "material": rock_mat}}]}

    def pivot(name, x, y):
        return {"name": name, "position": [x, y, 0]}

    def pile_label(name):
        return world_canvas(name, [300, 70], [text("Text", "0+000", 40, align=4, **stretch())],
                            LABEL_SCALE, color=[0.05, 0.25, 0.45, 0.85])

    predict = {"name": "GeoglyPredict", "active": False, "children": [
        {"name": "GeoglyPredictRockLevelLine", "children": [pivot("PredictRockUp", 0, 19.5),
                                                            pivot("PredictRockDown", 0, -9.5)]},
        {"name": "GeoglyPredictRockLevel", "children": [pivot("PredictRockUp", 0, 16),
                                                        pivot("PredictRockDown", 0, -6)]},
        pivot("GeoglyPredictDisaster", 14, 6),
        {"name": "Info", "children": [
            {"name": "StartPile", "position": [0, 25, 0], "children": [pile_label("StartPileText")]},
            {"name": "EndPile", "position": [0, 25, 0], "children": [pile_label("EndPileText")]}]}]}
    root = {"name": "Tunnel_Predict", "children": [
        {"name": "Tunnel", "children": tunnel_children}, rock, predict]}
    write(os.path.join(HERE, "Tunnel_Predict.prefab.json"), {"materials": materials, "root": root})


def scene():
    write(os.path.join(HERE, "TunnelPrediction.scene.json"), {"nodes": [
        {"name": "Main Camera", "tag": "MainCamera", "position": CAMERA["position"],
         "rotation": [CAMERA["pitch"], CAMERA["yaw"], 0],
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.5, "farClipPlane": 3000,
                         "cullingMask": 4294967039, "backgroundColor": [0.2, 0.22, 0.26, 1]}]}]})


# ---- configuration and records -----------------------------------------------------------------

def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def config():
    p = CAMERA["position"]
    camera = {"cameraObjName": "Main Camera", "nearClipPlane": 0.5, "farClipPlane": 3000, "clampRange": True,
              "clampX": True, "clampY": True, "clampZ": True,
              "range": {"center": vec(0, 150, 700), "extents": vec(400, 149, 900)},
              "clampYawAngle": False, "clampPitchAngle": True, "yawSensitivity": 0.1, "pitchSensitivity": 0.1,
              "minPitch": 0, "maxPitch": 89, "pinchZoomSensitivity": 2, "panningSensitivity": 0.5,
              "minSensitivityRatio": 0.01, "designDpi": 96, "designWidth": 1920, "designHeight": 1080,
              "collisionLayerMask": ["Default"], "originalPosition": vec(*p),
              "originalPitch": CAMERA["pitch"], "originalYaw": CAMERA["yaw"], "updatePitchByPosY": False}
    write(os.path.join(ROOT, "server", "Config", "config_prediction_bys.json"),
          {"assetName": ["Tunnel_Predict"], "EachBlockRange": 0, "InsideOffset": 0, "cameraConfig": camera,
           "minimapData": {}, "uiData": {}})


def situation(gp, sid, start, end, dst, src, disasters=None):
    s = {"geology_predict_id_union": gp, "gpsituation_id": sid, "situation_start": start,
         "situation_end": end, "situation_length": str(abs(int(end.split("+")[1]) - int(start.split("+")[1]))),
         "situation_rock_dst": dst, "situation_rock_src": src}
    if disasters is not None:
        s["disasters"] = disasters
    return s


def records():
    # Two predictions of the tunnel: the first in three situations (the middle one with
    # hazards), the second, further on, in two.
    first = {"gp_id": 9001, "project_build_id_union": 109, "pre_date": "2024-03-18", "pre_start": "15+240",
             "pre_end": "15+340", "pre_length": "100", "unit_proj_name": "白云山隧道",
             "unit_proj_pile_start": TUNNEL_START, "unit_proj_pile_end": TUNNEL_END,
             "situation_list": [situation(9001, 1, "15+240", "15+270", "IV", "III"),
                                situation(9001, 2, "15+270", "15+310", "V", "IV", "局部掉块、渗水"),
                                situation(9001, 3, "15+310", "15+340", "III", "III")]}
    second = {"gp_id": 9002, "project_build_id_union": 109, "pre_date": "2024-04-02", "pre_start": "15+340",
              "pre_end": "15+420", "pre_length": "80", "unit_proj_name": "白云山隧道",
              "unit_proj_pile_start": TUNNEL_START, "unit_proj_pile_end": TUNNEL_END,
              "situation_list": [situation(9002, 4, "15+340", "15+390", "IV", "IV", "涌水"),
                                 situation(9002, 5, "15+390", "15+420", "III", "II")]}
    text = json.dumps({"result": [first, second]}, ensure_ascii=False, separators=(",", ":"))
    with open(os.path.join(ROOT, "demo", "prediction_records.json"), "w", encoding="utf-8") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    ui_tunnelprediction()
    ui_tunnelpredict3dui()
    model_template()
    scene()
    config()
    records()
