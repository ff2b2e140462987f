#!/usr/bin/env python3
"""Writes the GIS overview's sample sources next to this script: the panel templates
(UI_Location, UI_Location3D, UI_Video3D, UI_GISProgress), the GIS scene ("GIS"), the streaming
configuration of the 20 km road ("GIS_Road") and the few model templates it places (models/).
Run it again after changing it; the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
UI = 5


def rt(**kw):
    d = {"type": "RectTransform"}
    d.update(kw)
    return d


def node(name, comps, children=None, active=True):
    n = {"name": name, "layer": UI, "components": comps}
    if not active:
        n["active"] = False
    if children:
        n["children"] = children
    return n


def text(name, s, size=26, color=(1, 1, 1, 1), align=3, children=None, **r):
    return node(name, [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align,
                                  "color": list(color)}], children)


def image(name, color, children=None, active=True, **r):
    return node(name, [rt(**r), {"type": "Image", "color": list(color)}], children, active)


def fill(name, color, children=None):
    return image(name, color, children, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])


def toggle(name, label, pos, on=False, width=150):
    return node(name, [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=pos,
                          sizeDelta=[width, 56]),
                       {"type": "Image", "color": [0.1, 0.16, 0.24, 0.85]},
                       {"type": "Toggle", "isOn": on, "graphic": "Checkmark"}],
                [image("Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5],
                       sizeDelta=[10, 0]),
                 text("Label", label, 24, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])


def write(rel, obj):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def ui_location():
    row = node("Toggle_Loaction", [rt(sizeDelta=[300, 60]), {"type": "Image", "color": [0.12, 0.2, 0.3, 0.9]},
                                   {"type": "Toggle", "graphic": "Image_Selected"},
                                   {"type": "LayoutElement", "preferredHeight": 60}],
               [image("Image_Selected", [0.2, 0.6, 1, 0.8], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                text("Text_Title", "单位工程", 24, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-60, 0],
                     anchoredPosition=[-10, 0],
                     children=[image("Image_Tips", [1, 0.75, 0.2, 1], anchorMin=[1, 0.5], anchorMax=[1, 0.5],
                                     anchoredPosition=[30, 0], sizeDelta=[20, 20])])])
    dropdown = node("Dropdown_Title",
                    [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -10],
                        sizeDelta=[-20, 56]),
                     {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                     {"type": "Dropdown", "captionText": "Label", "template": "Template",
                      "itemText": "Template/Viewport/Content/Item/Item Label"}],
                    [text("Label", "全部", 26, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-40, 0]),
                     image("Arrow", [1, 1, 1, 1], anchorMin=[1, 0.5], anchorMax=[1, 0.5], anchoredPosition=[-20, 0],
                           sizeDelta=[20, 12]),
                     node("Template", [rt(anchorMin=[0, 0], anchorMax=[1, 0], pivot=[0.5, 1], sizeDelta=[0, 200]),
                                       {"type": "Image", "color": [0.08, 0.2, 0.34, 1]},
                                       {"type": "ScrollRect", "content": "Viewport/Content", "viewport": "Viewport",
                                        "horizontal": False}],
                          [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                             {"type": "RectMask2D"}],
                                [node("Content", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                                     sizeDelta=[0, 56])],
                                      # The item's background takes the taps; the checkmark marks the
                                # chosen option.
                                [node("Item", [rt(anchorMin=[0, 0.5], anchorMax=[1, 0.5], sizeDelta=[0, 56]),
                                               {"type": "Toggle", "graphic": "Item Checkmark"}],
                                      [fill("Item Background", [0.1, 0.26, 0.42, 1]),
                                       image("Item Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0],
                                             anchorMax=[0, 1], pivot=[0, 0.5], sizeDelta=[8, 0]),
                                       text("Item Label", "选项", 24, align=4, anchorMin=[0, 0],
                                            anchorMax=[1, 1], sizeDelta=[0, 0])])])])],
                          active=False)])
    scroll = node("ScrollView_Location",
                  [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -76],
                      sizeDelta=[-20, -86]),
                   {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Content", "viewport": "Viewport",
                    "horizontal": False, "verticalScrollbar": "Scrollbar_"}],
                  [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-12, 0],
                                        anchoredPosition=[-6, 0]), {"type": "RectMask2D"}],
                        [node("LayoutGourp_Content",
                              [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                               {"type": "VerticalLayoutGroup", "spacing": 6, "childControlHeight": True,
                                "childControlWidth": True, "childForceExpandHeight": False},
                               {"type": "ContentSizeFitter", "verticalFit": 2},
                               {"type": "ToggleGroup", "allowSwitchOff": True}],
                              [row])]),
                   node("Scrollbar_", [rt(anchorMin=[1, 0], anchorMax=[1, 1], pivot=[1, 0.5], sizeDelta=[10, 0]),
                                       {"type": "Image", "color": [1, 1, 1, 0.15]},
                                       {"type": "Scrollbar", "handleRect": "Handle", "direction": 2}],
                        [image("Handle", [1, 1, 1, 0.5], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])])
    root = {"name": "UI_Location", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5], anchoredPosition=[0, -40],
                              sizeDelta=[320, -200]),
                           {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]}],
            "children": [dropdown, scroll,
                         node("Button_Hide", [rt(anchorMin=[1, 0.5], anchorMax=[1, 0.5], pivot=[0, 0.5],
                                                 sizeDelta=[40, 120]), {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                                              {"type": "Button"}],
                              [text("Text", "‹", 36, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])]),
                         node("Button_Show", [rt(anchorMin=[1, 0.5], anchorMax=[1, 0.5], pivot=[0, 0.5],
                                                 sizeDelta=[40, 120]), {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                                              {"type": "Button"}],
                              [text("Text", "›", 36, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
                              active=False)]}
    write("UI_Location/UI_Location.prefab.json", {"root": root})


# World-space labels stand on their marker point (pivot at the bottom edge), so the ground never
# cuts them; their scale makes the texts readable from the overview camera, about 2 km away.
LABEL_SCALE = 1.2


def world_canvas(name, size, children):
    return {"name": name, "layer": UI,
            "components": [rt(sizeDelta=size, pivot=[0.5, 0]),
                           {"type": "Canvas", "renderMode": 2}, {"type": "CanvasGroup"}],
            "scale": [LABEL_SCALE] * 3,
            "children": children}


def ui_location3d():
    icons = [image("Image_" + k, c, active=False, anchorMin=[0, 0.5], anchorMax=[0, 0.5], anchoredPosition=[-30, 0],
                   sizeDelta=[40, 40])
             for k, c in (("BIMBridge", [0.3, 0.7, 1, 1]), ("BIMInterchange", [0.6, 0.4, 1, 1]),
                          ("BIMTunnel", [1, 0.6, 0.2, 1]), ("BIMBeam", [0.3, 0.9, 0.5, 1]),
                          ("BIMRoad", [0.9, 0.9, 0.3, 1]))]
    title = image("Title", [0.05, 0.25, 0.45, 0.9], anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                  sizeDelta=[420, 64],
                  children=[text("Text_Title", "单位工程", 30, align=4, anchorMin=[0, 0], anchorMax=[1, 1],
                                 sizeDelta=[-70, 0], anchoredPosition=[25, 0], children=icons)])
    content = node("Content", [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1], anchoredPosition=[0, -70],
                                  sizeDelta=[420, 220]), {"type": "Image", "color": [0.02, 0.08, 0.15, 0.75]},
                               {"type": "VerticalLayoutGroup", "spacing": 2, "childControlHeight": True,
                                "childControlWidth": True, "childForceExpandHeight": False,
                                "padding": [12, 12, 8, 8]}],
                   [node("Text_Content", [rt(sizeDelta=[396, 36]),
                                          {"type": "Text", "text": "信息", "fontSize": 24, "color": [1, 1, 1, 1]},
                                          {"type": "LayoutElement", "preferredHeight": 36}])])
    button = node("Button_ChangeScene", [rt(anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0],
                                            anchoredPosition=[0, 84], sizeDelta=[200, 56]),
                                         {"type": "Image", "color": [0.1, 0.5, 0.9, 1]},
                                         {"type": "Button"}],
                  [text("Text", "进入", 26, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    pin = image("Image_Pin", [0.2, 0.7, 1, 1], anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0],
                sizeDelta=[6, 80])
    write("UI_Location3D/UI_Location3D.prefab.json",
          {"root": world_canvas("UI_Location3D", [440, 460], [title, content, button, pin])})


def ui_video3d():
    button = node("Button_Video", [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1], sizeDelta=[120, 120]),
                                   {"type": "Image", "color": [0.9, 0.3, 0.3, 0.95]}, {"type": "Button"}],
                  [text("Text", "视频", 30, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    pin = image("Image_Pin", [0.9, 0.3, 0.3, 1], anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0],
                sizeDelta=[6, 60])
    write("UI_Video3D/UI_Video3D.prefab.json", {"root": world_canvas("UI_Video3D", [140, 180], [button, pin])})


def ui_gisprogress():
    icons = [image("Image_" + k, c, active=False, anchorMin=[0, 0.5], anchorMax=[0, 0.5], anchoredPosition=[-24, 0],
                   sizeDelta=[32, 32])
             for k, c in (("BIMBridge", [0.3, 0.7, 1, 1]), ("BIMTunnel", [1, 0.6, 0.2, 1]),
                          ("BIMBeam", [0.3, 0.9, 0.5, 1]), ("BIMRoad", [0.9, 0.9, 0.3, 1]))]
    # Three cards (bridge, beam yard, subgrade) fit the area without scrolling; a card's rows
    # area holds four rows.
    detail = node("Item_Detail", [rt(sizeDelta=[380, 36]), {"type": "LayoutElement", "preferredHeight": 36}],
                  [text("Text_DetailTitle", "项目", 22, anchorMin=[0, 0], anchorMax=[0.4, 1], sizeDelta=[0, 0]),
                   text("Text_All", "0", 22, align=5, anchorMin=[0.4, 0], anchorMax=[0.7, 1], sizeDelta=[0, 0]),
                   text("Text_Finished", "0", 22, align=5, anchorMin=[0.7, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    card = node("Image_Progress",
                [rt(sizeDelta=[400, 250]), {"type": "Image", "color": [0.03, 0.1, 0.18, 0.85]},
                 {"type": "LayoutElement", "preferredHeight": 250, "preferredWidth": 400}],
                [text("Text_Title", "总进度", 26, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                      anchoredPosition=[40, -8], sizeDelta=[-60, 40], children=icons),
                 node("Slider_Percentage", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                               anchoredPosition=[-40, -56], sizeDelta=[-110, 18]),
                                            {"type": "Slider", "fillRect": "Fill Area/Fill", "minValue": 0,
                                             "maxValue": 1, "value": 0, "interactable": False,
                                             "disabledColor": [1, 1, 1, 1]}],
                      [fill("Background", [0.2, 0.2, 0.25, 1]),
                       node("Fill Area", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
                            [image("Fill", [0.2, 0.8, 0.5, 1], anchorMin=[0, 0], anchorMax=[0, 1], sizeDelta=[0, 0])]),
                       text("Text_Percentage", "0.00%", 22, align=3, anchorMin=[1, 0], anchorMax=[1, 1],
                            pivot=[0, 0.5], anchoredPosition=[10, 0], sizeDelta=[100, 30])]),
                 node("ScrollView_Detail", [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1],
                                               anchoredPosition=[0, -84], sizeDelta=[-20, -94]),
                                            {"type": "ScrollRect", "content": "Viewport/Content_Detail",
                                             "viewport": "Viewport", "horizontal": False}],
                      [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                         {"type": "RectMask2D"}],
                            [node("Content_Detail", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                                        sizeDelta=[0, 0]),
                                                     {"type": "VerticalLayoutGroup", "spacing": 2,
                                                      "childControlHeight": True, "childControlWidth": True,
                                                      "childForceExpandHeight": False},
                                                     {"type": "ContentSizeFitter", "verticalFit": 2}],
                                  [detail])])])])
    progress = node("Progress", [rt(anchorMin=[1, 0], anchorMax=[1, 1], pivot=[1, 0.5], anchoredPosition=[-20, -30],
                                    sizeDelta=[420, -220]), {"type": "Image", "color": [0, 0, 0, 0.35]}],
                    [node("Button_HidePanel", [rt(anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1],
                                                  sizeDelta=[48, 48]), {"type": "Image", "color": [0.5, 0.1, 0.1, 1]},
                                               {"type": "Button"}],
                          [text("Text", "×", 32, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])]),
                     node("ScrollView_Progress", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, -56],
                                                     anchoredPosition=[0, -28]),
                                                  {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Progress",
                                                   "viewport": "Viewport", "horizontal": False}],
                          [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                             {"type": "RectMask2D"}],
                                [node("LayoutGourp_Progress",
                                      [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                                       {"type": "VerticalLayoutGroup", "spacing": 10, "childControlHeight": True,
                                        "childControlWidth": True, "childForceExpandHeight": False,
                                        "padding": [10, 10, 10, 10]},
                                       {"type": "ContentSizeFitter", "verticalFit": 2}],
                                      [card])])])])
    bar = [toggle("Toggle_Tunnel", "管线透视", [340, -20]), toggle("Toggle_Fence", "围挡模式", [500, -20]),
           toggle("Toggle_Terrain", "隐藏地形", [660, -20]), toggle("Toggle_Summary", "进度汇总", [820, -20]),
           toggle("Toggle_FullScreen", "全屏", [980, -20], width=100),
           toggle("Toggle_Progress", "汇总", [1090, -20], width=100)]
    root = {"name": "UI_GISProgress", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
            "children": bar + [progress]}
    write("UI_GISProgress/UI_GISProgress.prefab.json", {"root": root})


# ---- the GIS scene and the streamed road -------------------------------------------------------
# The road runs 20 km along +X at Z = 0 (kilometre k at X = 1000 k); the ground is at Y = 0.
# Every piece is a box of the packer's "cube" shape (12 triangles), so a few hundred of them
# stay cheap to stream and draw. Sizes are exaggerated so that the pieces read from the
# overview camera, which looks at the road from more than a kilometre away.
ROAD_LENGTH = 20000
BLOCK = 2000

# Model templates: name -> (size, colour, shader, collider). The terrain carries a collider so
# the camera (collision layer "Default") stays above the ground.
MODELS = {
    "GIS_Terrain_A": ([BLOCK, 4, BLOCK], [0.42, 0.55, 0.33, 1], "Standard", True),
    "GIS_Terrain_B": ([BLOCK, 4, BLOCK], [0.50, 0.58, 0.36, 1], "Standard", True),
    "GIS_River": ([60, 1, 2 * BLOCK], [0.25, 0.45, 0.75, 1], "Standard", False),
    "GIS_Hill": ([1480, 80, 700], [0.36, 0.45, 0.28, 1], "Standard", True),
    "GIS_RoadPiece": ([500, 1, 30], [0.22, 0.22, 0.24, 1], "Standard", False),
    "GIS_BridgeDeck": ([110, 6, 30], [0.72, 0.72, 0.70, 1], "Standard", False),
    "GIS_BridgePier": ([8, 24, 8], [0.62, 0.62, 0.60, 1], "Standard", False),
    "GIS_Pipe": ([100, 10, 10], [0.15, 0.85, 0.95, 1], "Standard", False),
    "GIS_PipeCross": ([10, 10, 120], [0.15, 0.85, 0.95, 1], "Standard", False),
    "GIS_Fence": ([100, 14, 3], [0.95, 0.55, 0.15, 1], "Standard", False),
    "GIS_FenceSide": ([3, 14, 100], [0.95, 0.55, 0.15, 1], "Standard", False),
    "GIS_Building": ([40, 18, 24], [0.85, 0.87, 0.92, 1], "Standard", False),
    "GIS_Shed": ([120, 14, 40], [0.35, 0.55, 0.85, 1], "Standard", False),
    "GIS_Tower": ([14, 40, 14], [0.80, 0.80, 0.85, 1], "Standard", False),
}

# Construction sites (X from, X to, Z from, Z to) that the fences enclose: the bridge, the beam
# yard, the tunnel portals and the subgrade section of the sample GIS configuration.
SITES = [(12200, 13300, -90, 90), (14100, 14500, 60, 260), (14800, 15100, -90, 90),
         (16400, 16700, -90, 90), (17500, 18900, -90, 90), (2600, 3400, -90, 90)]


def model_template(name, size, color, shader, collider):
    root = {"name": name, "mesh": {"shape": "cube", "size": size, "material": 0}}
    if collider:
        root["components"] = [{"type": "MeshCollider"}]
    write("models/%s.prefab.json" % name,
          {"materials": [{"name": name, "color": color, "shader": shader}], "root": root})


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def piece(asset, x, y, z, yaw=0):
    return {"assetName": asset, "position": vec(x, y, z), "rotation": vec(0, yaw, 0), "scale": vec(1, 1, 1)}


def group(name, pieces):
    return {"objName": name, "position": vec(0, 0, 0), "rotation": vec(0, 0, 0), "scale": vec(1, 1, 1),
            "arraySceneObjectData": pieces}


def terrains():
    out = []
    # One ring of tiles beyond the road's ends and sides, so the ground never ends in view.
    for i in range(-1, ROAD_LENGTH // BLOCK + 1):
        for j in (-2, -1, 0, 1, 2):
            asset = "GIS_Terrain_A" if (i + j) % 2 == 0 else "GIS_Terrain_B"
            out.append(piece(asset, BLOCK * i + BLOCK // 2, -2, BLOCK * j))
    out.append(piece("GIS_River", 12735, 0.2, 0))
    out.append(piece("GIS_Hill", 15740, 40, 0))
    return out


def road():
    return [piece("GIS_RoadPiece", x + 250, 0.6, 0) for x in range(0, ROAD_LENGTH, 500)]


def bridges():
    out = []
    for x0, x1 in ((12350, 13120), (19100, 19860), (2800, 3200)):
        for x in range(x0, x1, 110):
            out.append(piece("GIS_BridgeDeck", x + 55, 14, 0))
            out.append(piece("GIS_BridgePier", x + 55, 0, 0))
    return out


def pipelines():
    # A main along the north verge, with a crossing under the road every kilometre.
    # They lie just under the ground: hidden in the normal view, seen through it in X-ray.
    out = [piece("GIS_Pipe", x + 50, -6, 45) for x in range(0, ROAD_LENGTH, 100)]
    out += [piece("GIS_PipeCross", x, -6, 0) for x in range(500, ROAD_LENGTH, 1000)]
    return out


def fences():
    out = []
    for x0, x1, z0, z1 in SITES:
        for x in range(x0, x1, 100):
            out.append(piece("GIS_Fence", x + 50, 7, z0))
            out.append(piece("GIS_Fence", x + 50, 7, z1))
        for z in range(z0, z1, 100):
            out.append(piece("GIS_FenceSide", x0, 7, z + 50))
            out.append(piece("GIS_FenceSide", x1, 7, z + 50))
    return out


def buildings():
    out = []
    # Project camps every four kilometres, south of the road.
    for k, x in enumerate(range(1200, ROAD_LENGTH, 4000)):
        for b in range(4):
            out.append(piece("GIS_Building", x + 60 * b, 9, -260 - 40 * (b % 2)))
        out.append(piece("GIS_Tower", x - 80, 20, -300))
    # The beam yard's sheds and the mixing plant next to it.
    for b in range(3):
        out.append(piece("GIS_Shed", 14200 + 0, 7, 110 + 50 * b))
    out.append(piece("GIS_Tower", 14420, 20, 200))
    return out


def write_scene_config(name, config):
    """One placeholder per line keeps the file small and its diffs readable."""
    lines = ["{"]
    lines.append(' "roadName": %s,' % json.dumps(config["roadName"], ensure_ascii=False))
    lines.append(' "modelRoot": %s,' % json.dumps(config["modelRoot"]))
    for key in ("rootPosition", "rootRotation", "rootScale"):
        lines.append(' "%s": %s,' % (key, json.dumps(config[key])))
    lines.append(' "arrayPointDataGroup": %s,' % json.dumps(config["arrayPointDataGroup"], ensure_ascii=False))
    lines.append(' "arraySceneObjectRootData": [')
    for gi, g in enumerate(config["arraySceneObjectRootData"]):
        head = {k: g[k] for k in ("objName", "position", "rotation", "scale")}
        lines.append('  ' + json.dumps(head)[:-1] + ', "arraySceneObjectData": [')
        objs = g["arraySceneObjectData"]
        for oi, o in enumerate(objs):
            lines.append('   ' + json.dumps(o, separators=(",", ":")) + ("," if oi + 1 < len(objs) else ""))
        lines.append('  ]}' + ("," if gi + 1 < len(config["arraySceneObjectRootData"]) else ""))
    lines.append(' ]')
    lines.append('}')
    path = os.path.join(HERE, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def gis_scene():
    for name, (size, color, shader, collider) in MODELS.items():
        model_template(name, size, color, shader, collider)
    # Kilometre posts as reference points (not placed as models).
    points = [{"pointRootName": "Piles", "pointRootPosition": vec(0, 0, 0), "pointRootRotation": vec(0, 0, 0),
               "arrayPointData": [{"name": "K%d" % k, "position": vec(1000 * k, 0, -20)}
                                  for k in range(ROAD_LENGTH // 1000 + 1)]}]
    config = {"roadName": "示例公路", "modelRoot": "Model",
              "rootPosition": vec(0, 0, 0), "rootRotation": vec(0, 0, 0), "rootScale": vec(1, 1, 1),
              "arrayPointDataGroup": points,
              "arraySceneObjectRootData": [group("Terrains", terrains()), group("Road", road()),
                                           group("QL", bridges()), group("GD", pipelines()),
                                           group("WD", fences()), group("JZ", buildings())]}
    write_scene_config("GIS_Road.json", config)
    # The scene itself holds only the camera; the view streams the road into it.
    write("GIS.scene.json", {"nodes": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [12735, 1200, -1400], "rotation": [40, 0, 0],
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 1, "farClipPlane": 12000,
                         "backgroundColor": [0.62, 0.76, 0.90, 1]}]}]})


if __name__ == "__main__":
    ui_location()
    ui_location3d()
    ui_video3d()
    ui_gisprogress()
    gis_scene()
