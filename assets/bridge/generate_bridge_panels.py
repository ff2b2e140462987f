#!/usr/bin/env python3
"""Writes the bridge scene's panel templates next to this script: the main panel (UI_BIMBridge),
the progress board over a bridge (UI_BIMBridge3D), the component info panel (UI_BridgeInfo),
the check-mode panel (UI_CheckMode), the inspection mark (UI_Inspection3D) and the inspection
list (UI_InspectionList). Laid out for the 1920 x 1080 reference screen. Every control that
takes taps carries an image, which is what the pointer hits. Run it again after changing it;
the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
UI = 5


def rt(**kw):
    d = {"type": "RectTransform"}
    d.update(kw)
    return d


def node(name, comps, children=None, active=True, scale=None):
    n = {"name": name, "layer": UI, "components": comps}
    if not active:
        n["active"] = False
    if scale is not None:
        n["scale"] = [scale] * 3
    if children:
        n["children"] = children
    return n


def text(name, s, size=26, color=(1, 1, 1, 1), align=3, children=None, extra=None, active=True, **r):
    comps = [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align, "color": list(color)}]
    if extra:
        comps += extra
    return node(name, comps, children, active)


def image(name, color, children=None, active=True, extra=None, **r):
    comps = [rt(**r), {"type": "Image", "color": list(color)}]
    if extra:
        comps += extra
    return node(name, comps, children, active)


def stretch(**kw):
    d = dict(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    d.update(kw)
    return d


def button(name, label, color, size=26, active=True, extra=None, **r):
    comps = [rt(**r), {"type": "Image", "color": list(color)}, {"type": "Button"}]
    if extra:
        comps += extra
    return node(name, comps, [text("Text", label, size, align=4, **stretch())], active)


def toggle(name, label, pos, width=150):
    return node(name, [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=pos,
                          sizeDelta=[width, 56]),
                       {"type": "Image", "color": [0.1, 0.16, 0.24, 0.85]},
                       {"type": "Toggle", "isOn": False, "graphic": "Checkmark"}],
                [image("Checkmark", [0.2, 0.6, 1, 0.9], anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5],
                       sizeDelta=[10, 0]),
                 text("Label", label, 24, align=4, **stretch())])


def vlayout(spacing=4, padding=(0, 0, 0, 0), control_height=True):
    return {"type": "VerticalLayoutGroup", "spacing": spacing, "childControlHeight": control_height,
            "childControlWidth": True, "childForceExpandHeight": False, "padding": list(padding)}


def write(rel, obj):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


# The main panel covers the screen without an image of its own, so taps between its parts reach
# the scene. The location part is a 400 wide column on the right edge that slides out by its
# width; the top of the column is left to the minimap, which the view places inside it.
LOCATION_WIDTH = 400
MINIMAP_SPACE = 320
ENTRY_HEIGHT = 80


def ui_bimbridge():
    entry = node("Toggle_Bridge",
                 [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, ENTRY_HEIGHT]),
                  {"type": "Image", "color": [0.1, 0.18, 0.28, 0.9]},
                  {"type": "Toggle", "isOn": False, "graphic": "Image_Selected"}],
                 [image("Image_Selected", [0.15, 0.45, 0.8, 0.9],
                        extra=[vlayout(4, (16, 16, 20, 12))],
                        **stretch(),
                        children=[text("Text_Name", "桥梁", 28,
                                       extra=[{"type": "LayoutElement", "preferredHeight": 40}]),
                                  text("Text_Content", "起止桩号", 22, color=(0.85, 0.9, 1, 1),
                                       active=False)])])
    scroll = node("ScrollView_Bridge",
                  [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -(MINIMAP_SPACE + 150)],
                      sizeDelta=[-20, -(MINIMAP_SPACE + 170)]),
                   {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]},
                   {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Bridge", "viewport": "Viewport",
                    "horizontal": False, "verticalScrollbar": "Scrollbar_Location"}],
                  [node("Viewport", [rt(**stretch(sizeDelta=[-16, 0], anchoredPosition=[-8, 0])),
                                     {"type": "RectMask2D"}],
                        [node("LayoutGourp_Bridge",
                              [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                               vlayout(6, (0, 0, 6, 6), control_height=False),
                               {"type": "ContentSizeFitter", "verticalFit": 2},
                               {"type": "ToggleGroup", "allowSwitchOff": True}],
                              [entry])]),
                   node("Scrollbar_Location",
                        [rt(anchorMin=[1, 0], anchorMax=[1, 1], pivot=[1, 0.5], sizeDelta=[12, 0]),
                         {"type": "Image", "color": [1, 1, 1, 0.15]},
                         {"type": "Scrollbar", "handleRect": "Handle", "direction": 2}],
                        [image("Handle", [1, 1, 1, 0.5], **stretch())])])
    header = image("Project", [0.05, 0.2, 0.38, 0.9], anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                   anchoredPosition=[0, -MINIMAP_SPACE], sizeDelta=[-20, 140],
                   children=[text("Text_ProjectName", "单位工程", 30, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                  anchoredPosition=[10, -10], sizeDelta=[-60, 44],
                                  children=[image("Image_Tips", [1, 0.75, 0.2, 1], anchorMin=[1, 0.5],
                                                  anchorMax=[1, 0.5], anchoredPosition=[24, 0], sizeDelta=[20, 20])]),
                             text("Text_Pile", "K0+000 - K0+000", 22, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                  anchoredPosition=[0, -58], sizeDelta=[-40, 34]),
                             text("Text_Length", "总长度：0米", 22, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                  anchoredPosition=[0, -96], sizeDelta=[-40, 34])])
    edge = dict(anchorMin=[0, 0.5], anchorMax=[0, 0.5], pivot=[1, 0.5], sizeDelta=[44, 120])
    location = node("Location",
                    [rt(anchorMin=[1, 0], anchorMax=[1, 1], pivot=[1, 0.5], sizeDelta=[LOCATION_WIDTH, -40],
                        anchoredPosition=[0, -20])],
                    [header, scroll,
                     button("Button_Hide", "›", [0.1, 0.3, 0.5, 1], 36, **edge),
                     button("Button_Show", "‹", [0.1, 0.3, 0.5, 1], 36, active=False, **edge)])
    bar = [button("Button_Back", "返回", [0.5, 0.15, 0.15, 0.95], anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1],
                  anchoredPosition=[20, -20], sizeDelta=[120, 56]),
           toggle("Toggle_Terrain", "隐藏地形", [160, -20]),
           button("Button_Progress", "进度汇总", [0.1, 0.4, 0.7, 0.95], 24, anchorMin=[0, 1], anchorMax=[0, 1],
                  pivot=[0, 1], anchoredPosition=[330, -20], sizeDelta=[150, 56]),
           toggle("Toggle_FullScreen", "全屏", [500, -20], width=100)]
    root = {"name": "UI_BIMBridge", "layer": UI, "components": [rt(**stretch())], "children": bar + [location]}
    write("UI_BIMBridge/UI_BIMBridge.prefab.json", {"root": root})


# The board is a world-space canvas; the panel scales it to 0.002 units per pixel, so a tile of
# 600 x 330 stands 1.2 m wide over the bridge.
def ui_bimbridge3d():
    line = text("Text_Content", "名称\t：0\t个", 44, extra=[{"type": "LayoutElement", "preferredHeight": 60}])
    tile = image("Progress", [0.03, 0.1, 0.18, 0.9],
                 children=[image("Image_Finish", [0.2, 0.8, 0.45, 1], anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1],
                                 anchoredPosition=[-14, -14], sizeDelta=[40, 40]),
                           image("Image_Unfinish", [0.95, 0.6, 0.15, 1], anchorMin=[1, 1], anchorMax=[1, 1],
                                 pivot=[1, 1], anchoredPosition=[-14, -14], sizeDelta=[40, 40]),
                           node("LayoutGroup_Content",
                                [rt(**stretch(sizeDelta=[-80, -30], anchoredPosition=[-25, 0])),
                                 vlayout(6, (10, 10, 10, 10))])],
                 sizeDelta=[600, 330])
    grid = node("LayoutGroup_Progress",
                [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                 {"type": "GridLayoutGroup", "cellSize": [600, 330], "spacing": [20, 20], "constraint": 1,
                  "constraintCount": 3, "padding": [20, 20, 20, 20]},
                 {"type": "ContentSizeFitter", "verticalFit": 2}],
                [tile])
    root = {"name": "UI_BIMBridge3D", "layer": UI,
            "components": [rt(sizeDelta=[1880, 1050], pivot=[0.5, 0]),
                           {"type": "Canvas", "renderMode": 2}, {"type": "CanvasGroup"}],
            "children": [grid, line]}
    write("UI_BIMBridge3D/UI_BIMBridge3D.prefab.json", {"root": root})


# The info panel hangs from the screen point it is given (its anchors at the lower-left corner
# of the screen, its pivot at its own lower-left corner) and grows with its lines.
def ui_bridgeinfo():
    content = node("LayoutGroup_Content",
                   [rt(anchorMin=[0, 0], anchorMax=[0, 0], pivot=[0, 0], sizeDelta=[420, 0]),
                    {"type": "Image", "color": [0.03, 0.1, 0.18, 0.88]},
                    vlayout(4, (16, 16, 12, 12)),
                    {"type": "ContentSizeFitter", "verticalFit": 2}],
                   [text("Text_Content", "构件信息", 24, extra=[{"type": "LayoutElement", "preferredHeight": 36}]),
                    button("Button_Check", "查看钢筋", [0.1, 0.5, 0.9, 1], 24,
                           extra=[{"type": "LayoutElement", "preferredHeight": 56}], sizeDelta=[388, 56])])
    root = {"name": "UI_BridgeInfo", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[0, 0], pivot=[0, 0], sizeDelta=[420, 300])],
            "children": [content]}
    write("UI_BridgeInfo/UI_BridgeInfo.prefab.json", {"root": root})


def ui_checkmode():
    content = node("LayoutGroup_Content",
                   [rt(anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[20, -96],
                       sizeDelta=[420, 0]),
                    {"type": "Image", "color": [0.03, 0.1, 0.18, 0.85]},
                    vlayout(4, (16, 16, 12, 12)),
                    {"type": "ContentSizeFitter", "verticalFit": 2}],
                   [text("Text_Content", "信息", 24, extra=[{"type": "LayoutElement", "preferredHeight": 36}])])
    root = {"name": "UI_CheckMode", "layer": UI, "components": [rt(**stretch())],
            "children": [button("Button_Back", "返回", [0.5, 0.15, 0.15, 0.95], anchorMin=[0, 1], anchorMax=[0, 1],
                                pivot=[0, 1], anchoredPosition=[20, -20], sizeDelta=[120, 56]),
                         content]}
    write("UI_CheckMode/UI_CheckMode.prefab.json", {"root": root})


# A mark is a world-space canvas standing on its point (pivot at the bottom); at 0.05 units per
# pixel its 100 wide button is 5 m across, readable from the bridge's default camera.
def ui_inspection3d():
    def mark_button(name, color, label):
        return button(name, label, color, 48, active=False, anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                      sizeDelta=[100, 100])
    icon = node("Icon", [rt(sizeDelta=[100, 160], pivot=[0.5, 0]), {"type": "Canvas", "renderMode": 2},
                         {"type": "CanvasGroup"}],
                [mark_button("Btn_Safety", [0.95, 0.55, 0.1, 0.95], "安"),
                 mark_button("Btn_Quality", [0.2, 0.55, 0.95, 0.95], "质"),
                 image("Image_Pin", [1, 1, 1, 0.9], active=False, anchorMin=[0.5, 0], anchorMax=[0.5, 0],
                       pivot=[0.5, 0], sizeDelta=[6, 60])],
                scale=0.05)
    root = {"name": "UI_Inspection3D", "layer": UI, "components": [], "children": [icon]}
    write("UI_Inspection3D/UI_Inspection3D.prefab.json", {"root": root})


# The list is a dialog in the middle of the screen; the panel stretches its root over the layer,
# and the root's dim image keeps taps from reaching the scene while it is open.
def ui_inspectionlist():
    entry = node("Toggle_Loaction",
                 [rt(sizeDelta=[560, 72]), {"type": "Image", "color": [0.1, 0.18, 0.28, 0.95]},
                  {"type": "Toggle", "isOn": False, "graphic": "Image_Selected"},
                  {"type": "LayoutElement", "preferredHeight": 72}],
                 [image("Image_Selected", [0.15, 0.45, 0.8, 0.9], **stretch()),
                  text("Text_Title", "巡检", 26, anchorMin=[0, 0], anchorMax=[0.65, 1], sizeDelta=[-20, 0],
                       anchoredPosition=[10, 0]),
                  text("Text_Time", "日期", 22, align=5, anchorMin=[0.65, 0], anchorMax=[1, 1], sizeDelta=[-20, 0],
                       anchoredPosition=[-10, 0])])
    title = node("Dropdown_Title", [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 64]),
                                    {"type": "Image", "color": [0.05, 0.25, 0.45, 1]}],
                 [text("Label", "巡检", 30, align=4, **stretch())])
    scroll = node("ScrollView_Location",
                  [rt(**stretch(sizeDelta=[-20, -84], anchoredPosition=[0, -37])),
                   {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Content", "viewport": "Viewport",
                    "horizontal": False}],
                  [node("Viewport", [rt(**stretch()), {"type": "RectMask2D"}],
                        [node("LayoutGourp_Content",
                              [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 0]),
                               {"type": "GridLayoutGroup", "cellSize": [560, 72], "spacing": [0, 6],
                                "constraint": 1, "constraintCount": 1},
                               {"type": "ContentSizeFitter", "verticalFit": 2}],
                              [entry])])])
    dialog = image("UI_Inspection", [0.03, 0.08, 0.14, 0.95], anchorMin=[0.5, 0.5], anchorMax=[0.5, 0.5],
                   sizeDelta=[600, 560],
                   children=[title, scroll,
                             button("Close", "×", [0.5, 0.1, 0.1, 1], 32, anchorMin=[1, 1], anchorMax=[1, 1],
                                    pivot=[1, 1], sizeDelta=[64, 64])])
    root = {"name": "UI_InspectionList", "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-200, -200]),
                           {"type": "Image", "color": [0, 0, 0, 0.35]}],
            "children": [dialog]}
    write("UI_InspectionList/UI_InspectionList.prefab.json", {"root": root})


if __name__ == "__main__":
    ui_bimbridge()
    ui_bimbridge3d()
    ui_bridgeinfo()
    ui_checkmode()
    ui_inspection3d()
    ui_inspectionlist()
