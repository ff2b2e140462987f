#!/usr/bin/env python3
"""Writes the traffic assurance plan's sample sources next to this script: the plan's scene
("TrafficAssurance": camera, the three line templates, the block marker and the path nodes of
both construction scenes), the streaming configurations of the two scenes' terrain
(Traffic_SceneA, Traffic_SceneB), their model templates (models/), the scrolling texture of the
current route, the panel UI_TrafficAssurance, and the plan configuration in
../server/Config/config_traffic_assurance.json. The output is deterministic."""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
UI = 5


def write(rel, obj):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


# ---- panel ---------------------------------------------------------------------------------------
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


def text(name, s, size=26, color=(1, 1, 1, 1), align=3, children=None, extra=None, **r):
    comps = [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align, "color": list(color)}]
    return node(name, comps + (extra or []), children)


def image(name, color, children=None, active=True, extra=None, **r):
    return node(name, [rt(**r), {"type": "Image", "color": list(color)}] + (extra or []), children, active)


def fill(name, color, children=None):
    return image(name, color, children, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])


def button(name, label, active=True, **r):
    return node(name, [rt(**r), {"type": "Image", "color": [0.1, 0.3, 0.5, 1]}, {"type": "Button"}],
                [text("Text", label, 30, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])], active)


def ui_traffic():
    # One entry: the name in its top 80 units; when on, the highlight shows and the
    # description opens under the name (the panel grows the entry by the text's height).
    entry = node("Toggle_Road", [rt(sizeDelta=[296, 80]), {"type": "Image", "color": [0.12, 0.2, 0.3, 0.9]},
                                 {"type": "Toggle", "graphic": "Image_Selected"},
                                 {"type": "LayoutElement", "preferredHeight": 80}],
                 [image("Image_Selected", [0.2, 0.5, 0.85, 0.6], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0],
                        extra=[{"type": "VerticalLayoutGroup", "padding": [16, 16, 80, 0],
                                "childControlHeight": True, "childControlWidth": True,
                                "childForceExpandHeight": False}],
                        children=[text("Text_Content", "说明", 22, color=(0.9, 0.95, 1, 1), sizeDelta=[264, 30])]),
                  text("Text_Name", "路线", 26, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[-32, 80])])
    dropdown = node("Dropdown_Scene",
                    [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -10], sizeDelta=[-20, 56]),
                     {"type": "Image", "color": [0.1, 0.3, 0.5, 1]},
                     {"type": "Dropdown", "captionText": "Label", "template": "Template",
                      "itemText": "Template/Viewport/Content/Item/Item Label"}],
                    [text("Label", "场景", 26, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-40, 0]),
                     image("Arrow", [1, 1, 1, 1], anchorMin=[1, 0.5], anchorMax=[1, 0.5], anchoredPosition=[-20, 0],
                           sizeDelta=[20, 12]),
                     node("Template", [rt(anchorMin=[0, 0], anchorMax=[1, 0], pivot=[0.5, 1], sizeDelta=[0, 120]),
                                       {"type": "Image", "color": [0.08, 0.2, 0.34, 1]},
                                       {"type": "ScrollRect", "content": "Viewport/Content", "viewport": "Viewport",
                                        "horizontal": False}],
                          [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]), {"type": "RectMask2D"}],
                                [node("Content", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 56])],
                                      [node("Item", [rt(anchorMin=[0, 0.5], anchorMax=[1, 0.5], sizeDelta=[0, 56]),
                                                     {"type": "Toggle", "graphic": "Item Checkmark"}],
                                            [fill("Item Background", [0.1, 0.26, 0.42, 1]),
                                             image("Item Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0], anchorMax=[0, 1],
                                                   pivot=[0, 0.5], sizeDelta=[8, 0]),
                                             text("Item Label", "选项", 24, align=4, anchorMin=[0, 0], anchorMax=[1, 1],
                                                  sizeDelta=[0, 0])])])])],
                          active=False)])
    scroll = node("ScrollView_Road",
                  [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -76], sizeDelta=[-20, -250]),
                   {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Content", "viewport": "Viewport",
                    "horizontal": False, "verticalScrollbar": "Scrollbar"}],
                  [node("Viewport", [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-12, 0], anchoredPosition=[-6, 0]),
                                     {"type": "RectMask2D"}],
                        [node("LayoutGourp_Content",
                              [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                               {"type": "VerticalLayoutGroup", "spacing": 6, "childControlHeight": True,
                                "childControlWidth": True, "childForceExpandHeight": False},
                               {"type": "ContentSizeFitter", "verticalFit": 2},
                               {"type": "ToggleGroup", "allowSwitchOff": True}],
                              [entry])]),
                   node("Scrollbar", [rt(anchorMin=[1, 0], anchorMax=[1, 1], pivot=[1, 0.5], sizeDelta=[10, 0]),
                                      {"type": "Image", "color": [1, 1, 1, 0.15]},
                                      {"type": "Scrollbar", "handleRect": "Handle", "direction": 2}],
                        [image("Handle", [1, 1, 1, 0.5], anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])])
    # The legend of the three kinds of line, at the foot of the list.
    legend = []
    for i, (label, color) in enumerate((("原路线", LINE_COLORS["Original"]), ("现路线", NOW_LEGEND),
                                        ("封闭段", LINE_COLORS["Block"]))):
        legend.append(image("Swatch_%d" % i, color, anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1],
                            anchoredPosition=[20, -20 - 50 * i], sizeDelta=[60, 14]))
        legend.append(text("Legend_%d" % i, label, 22, anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1],
                           anchoredPosition=[96, -8 - 50 * i], sizeDelta=[180, 40]))
    tips = image("Image_Tips", [0.02, 0.06, 0.1, 0.85], anchorMin=[0, 0], anchorMax=[1, 0], pivot=[0.5, 0],
                 anchoredPosition=[0, 10], sizeDelta=[-20, 160], children=legend)
    body = node("TrafficAssurance",
                [rt(anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5], anchoredPosition=[0, -40], sizeDelta=[320, -200]),
                 {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]}],
                [dropdown, scroll, tips,
                 button("Button_Hide", "‹", anchorMin=[1, 0.5], anchorMax=[1, 0.5], pivot=[0, 0.5], sizeDelta=[40, 120]),
                 button("Button_Show", "›", active=False, anchorMin=[1, 0.5], anchorMax=[1, 0.5], pivot=[0, 0.5],
                        sizeDelta=[40, 120])])
    back = button("Button_Back", "返回", anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1], anchoredPosition=[-20, -20],
                  sizeDelta=[140, 64])
    root = {"name": "UI_TrafficAssurance", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
            "children": [body, back]}
    write("UI_TrafficAssurance/UI_TrafficAssurance.prefab.json", {"root": root})


# ---- texture of the current route ------------------------------------------------------------------
def png(path, w, h, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(data)


def route_texture():
    # A chevron pointing along the line (U runs along it): bright on the route's green.
    def pixel(x, y):
        d = abs(y - 15.5)
        on = (x - d) % 32 < 10
        return (255, 255, 255, 255) if on else (40, 200, 90, 255)
    png("route_now.png", 32, 32, pixel)


# ---- scenes --------------------------------------------------------------------------------------
# The current route takes its colour from its texture; the legend shows that green.
NOW_LEGEND = [0.16, 0.78, 0.35, 1]
LINE_COLORS = {"Original": [0.25, 0.55, 1.0, 1], "Now": [1, 1, 1, 1], "Block": [0.95, 0.15, 0.12, 1]}
# The heights keep the lines apart where they share the road: the blocked section above the
# original route, the current route above the ground.
LINE_HEIGHT = {"Original": 3, "Now": 5, "Block": 7}
TILE = 500

MODELS = {
    "TA_Ground_A": ([TILE, 2, TILE], [0.45, 0.56, 0.35, 1], True),
    "TA_Ground_B": ([TILE, 2, TILE], [0.50, 0.60, 0.38, 1], True),
    "TA_RoadX": ([100, 1, 24], [0.25, 0.25, 0.27, 1], False),
    "TA_RoadZ": ([16, 1, 100], [0.30, 0.30, 0.32, 1], False),
    "TA_Site": ([120, 6, 60], [0.95, 0.6, 0.15, 1], False),
    "TA_Building": ([40, 16, 30], [0.85, 0.87, 0.92, 1], False),
}


def model_template(name, size, color, collider):
    root = {"name": name, "mesh": {"shape": "cube", "size": size, "material": 0}}
    if collider:
        root["components"] = [{"type": "MeshCollider"}]
    write("models/%s.prefab.json" % name, {"materials": [{"name": name, "color": color, "shader": "Standard"}],
                                          "root": root})


def piece(asset, x, y, z, yaw=0):
    return {"assetName": asset, "position": vec(x, y, z), "rotation": vec(0, yaw, 0), "scale": vec(1, 1, 1)}


def group(name, pieces):
    return {"objName": name, "position": vec(0, 0, 0), "rotation": vec(0, 0, 0), "scale": vec(1, 1, 1),
            "arraySceneObjectData": pieces}


def streaming_config(name, road_name, roads_x, roads_z, sites, buildings):
    ground = [piece("TA_Ground_A" if (i + j) % 2 == 0 else "TA_Ground_B", TILE * i, -1, TILE * j)
              for i in range(-4, 5) for j in range(-4, 5)]
    road = [piece("TA_RoadX", x, 0.5, z) for (x0, x1, z) in roads_x for x in range(x0 + 50, x1, 100)]
    road += [piece("TA_RoadZ", x, 0.6, z) for (z0, z1, x) in roads_z for z in range(z0 + 50, z1, 100)]
    config = {"roadName": road_name, "modelRoot": "Model",
              "arraySceneObjectRootData": [group("Ground", ground), group("Road", road),
                                           group("Site", [piece("TA_Site", x, 3, z) for x, z in sites]),
                                           group("Buildings", [piece("TA_Building", x, 8, z) for x, z in buildings])],
              "arrayPointDataGroup": [],
              "rootPosition": vec(0, 0, 0), "rootRotation": vec(0, 0, 0), "rootScale": vec(1, 1, 1)}
    write(name + ".json", config)


def points(kind, pts):
    return {"name": kind, "children": [{"name": "P%d" % i, "position": [x, LINE_HEIGHT[kind], z]}
                                       for i, (x, z) in enumerate(pts)]}


def segment(name, **lines):
    return {"name": name, "children": [points(k, v) for k, v in lines.items()]}


# The paths of each scene under a node named like the scene's first streaming configuration:
# the plan looks a path up as "<configuration root>/<path name>". Segment lines are polylines
# on the ground plane (x, z).
PATHS = {
    "Traffic_SceneA": [
        ("主线左幅封闭", "主线K12+300至K12+700左幅封闭施工，车辆经右侧便道绕行，限速40公里每小时。", [
            segment("Segment_1", Original=[(-900, 0), (-300, 0), (300, 0), (900, 0)],
                    Now=[(-900, 0), (-420, 0), (-300, 90), (300, 90), (420, 0), (900, 0)],
                    Block=[(-300, 0), (300, 0)]),
            segment("Segment_2", Original=[(0, -900), (0, -250)], Now=[(0, -900), (0, -250)],
                    Block=[(0, -250), (0, -120)])]),
        ("匝道临时改道", "B匝道改道至临时便道，夜间设置警示灯。", [
            segment("Segment_1", Now=[(-700, -300), (-200, -300), (-100, -150)]),
            segment("Segment_2", Now=[(200, -300), (700, -300)])]),
        ("支线单点封闭", "支线路口临时封闭，行人由人行便道通过。", [
            segment("Segment_1", Original=[(0, 250), (0, 800)], Block=[(0, 500)])]),
    ],
    "Traffic_SceneB": [
        ("便道通行", "桥梁施工期间主线封闭，车辆经北侧便道通行。", [
            segment("Segment_1", Original=[(-900, 0), (900, 0)],
                    Now=[(-900, 0), (-500, 0), (-350, 160), (350, 160), (500, 0), (900, 0)],
                    Block=[(-400, 0), (400, 0)])]),
        ("夜间限行", "22:00至次日6:00仅允许小型车辆通行。", [
            segment("Segment_1", Now=[(-900, -200), (-200, -200), (200, 0), (900, 0)])]),
    ],
}


def path_node(name, segments):
    return {"name": name, "children": segments}


def line_template(kind, width, material):
    return {"name": "LineRenderer_" + kind,
            "components": [{"type": "LineRenderer", "startWidth": width, "endWidth": width,
                            "useWorldSpace": True, "material": material}]}


def block_marker():
    # A world-space sign that the view copies to both ends of a blocked section; it faces the
    # camera and stands on its point.
    sign = {"name": "UI_PathBlock3D", "layer": UI,
            "components": [rt(sizeDelta=[180, 150], pivot=[0.5, 0]), {"type": "Canvas", "renderMode": 2},
                           {"type": "CanvasGroup"}],
            "scale": [0.6, 0.6, 0.6],
            "children": [image("Image_Sign", [0.9, 0.1, 0.1, 1], anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                               sizeDelta=[180, 80],
                               children=[text("Text", "封闭", 40, align=4, anchorMin=[0, 0], anchorMax=[1, 1],
                                              sizeDelta=[0, 0])]),
                         image("Image_Pin", [0.9, 0.1, 0.1, 1], anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0],
                               sizeDelta=[6, 70])]}
    return sign


def traffic_scene():
    for name, (size, color, collider) in MODELS.items():
        model_template(name, size, color, collider)
    streaming_config("Traffic_SceneA", "主线施工区",
                     roads_x=[(-1000, 1000, 0), (-800, 800, -300)], roads_z=[(-1000, 1000, 0)],
                     sites=[(0, 40), (-150, 50), (150, 50)], buildings=[(-600, 300), (-540, 330), (600, -500)])
    streaming_config("Traffic_SceneB", "桥梁施工区",
                     roads_x=[(-1000, 1000, 0), (-400, 400, 160)], roads_z=[],
                     sites=[(-200, -40), (0, -40), (200, -40)], buildings=[(700, 300), (-700, -300)])
    materials = [{"name": "Line_Original", "color": LINE_COLORS["Original"], "shader": "Unlit/Color"},
                 {"name": "Line_Now", "color": LINE_COLORS["Now"], "shader": "Unlit/Texture",
                  "textures": {"_MainTex": {"image": "route_now.png", "scale": [24, 1]}}},
                 {"name": "Line_Block", "color": LINE_COLORS["Block"], "shader": "Unlit/Color"}]
    nodes = [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 1000, -1200], "rotation": [40, 0, 0],
              "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 1, "farClipPlane": 8000,
                              "backgroundColor": [0.62, 0.76, 0.90, 1]}]},
             line_template("Original", 40, 0), line_template("Now", 20, 1), line_template("Block", 26, 2),
             block_marker()]
    for config, paths in PATHS.items():
        nodes.append({"name": config, "children": [path_node(n, s) for n, _, s in paths]})
    write("TrafficAssurance.scene.json", {"materials": materials, "nodes": nodes})


def camera(center):
    x, z = center
    return {"cameraObjName": "Main Camera", "nearClipPlane": 1, "farClipPlane": 8000,
            "clampRange": True, "clampX": True, "clampY": True, "clampZ": True,
            "range": {"center": vec(x, 1000, z), "extents": vec(2000, 950, 2000)},
            "clampYawAngle": False, "clampPitchAngle": True, "yawSensitivity": 0.1, "pitchSensitivity": 0.1,
            "minPitch": 10, "maxPitch": 89, "pinchZoomSensitivity": 2, "panningSensitivity": 0.5,
            "minSensitivityRatio": 0.01, "designDpi": 96, "designWidth": 1920, "designHeight": 1080,
            "collisionLayerMask": ["Default"], "originalPosition": vec(x - 150, 1000, z - 1200),
            "originalPitch": 40, "originalYaw": 0, "updatePitchByPosY": False}


def plan_config():
    scenes = []
    for name, config, center in (("主线施工区", "Traffic_SceneA", (0, 0)), ("桥梁施工区", "Traffic_SceneB", (0, 0))):
        scenes.append({"name": name, "arraySceneConfig": [config], "EachBlockRange": 1000, "InsideOffset": 2,
                       "cameraConfig": camera(center),
                       "arrayPathData": [{"pathName": n, "pathContent": c} for n, c, _ in PATHS[config]]})
    path = os.path.join(HERE, "..", "server", "Config", "config_traffic_assurance.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"arrayData": scenes, "selectAsset": []}, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    ui_traffic()
    route_texture()
    traffic_scene()
    plan_config()
