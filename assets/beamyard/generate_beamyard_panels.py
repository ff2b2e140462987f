#!/usr/bin/env python3
"""Writes the beam yard's panel templates next to this script: the main panel (UI_BIMBeam), the
beam info panel (UI_BeamInfo) and the bed info panel (UI_BedInfo). Laid out for the
1920 x 1080 reference screen. Every control that takes taps carries an image, which is what the
pointer hits. Run it again after changing it; the output is deterministic."""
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


def ui_bimbeam():
    entry = node("Toggle_Project",
                 [rt(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, ENTRY_HEIGHT]),
                  {"type": "Image", "color": [0.1, 0.18, 0.28, 0.9]},
                  {"type": "Toggle", "isOn": False, "graphic": "Image_Selected"}],
                 [image("Image_Selected", [0.15, 0.45, 0.8, 0.9],
                        extra=[vlayout(4, (16, 16, 20, 12))],
                        **stretch(),
                        children=[text("Text_Name", "区域", 28,
                                       extra=[{"type": "LayoutElement", "preferredHeight": 40}]),
                                  text("Text_Content", "", 22, color=(0.85, 0.9, 1, 1), active=False)])])
    scroll = node("ScrollView_Location",
                  [rt(anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 1], anchoredPosition=[0, -(MINIMAP_SPACE + 150)],
                      sizeDelta=[-20, -(MINIMAP_SPACE + 170)]),
                   {"type": "Image", "color": [0.03, 0.08, 0.14, 0.8]},
                   {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Project", "viewport": "Viewport",
                    "horizontal": False, "verticalScrollbar": "Scrollbar_Location"}],
                  [node("Viewport", [rt(**stretch(sizeDelta=[-16, 0], anchoredPosition=[-8, 0])),
                                     {"type": "RectMask2D"}],
                        [node("LayoutGourp_Project",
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
                   children=[text("Text_ProjectName", "预制梁场", 30, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
                                  anchoredPosition=[10, -10], sizeDelta=[-60, 44],
                                  children=[image("Image_Tips", [1, 0.75, 0.2, 1], anchorMin=[1, 0.5],
                                                  anchorMax=[1, 0.5], anchoredPosition=[24, 0], sizeDelta=[20, 20])]),
                             text("Text_Manufacture", "预制总量：0片", 22, anchorMin=[0, 1], anchorMax=[1, 1],
                                  pivot=[0.5, 1], anchoredPosition=[0, -58], sizeDelta=[-40, 34]),
                             text("Text_Store", "存梁总量：0片", 22, anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1],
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
           button("Button_Progress", "进度汇总", [0.1, 0.4, 0.7, 0.95], 24, anchorMin=[0, 1], anchorMax=[0, 1],
                  pivot=[0, 1], anchoredPosition=[160, -20], sizeDelta=[150, 56]),
           toggle("Toggle_FullScreen", "全屏", [330, -20], width=100)]
    root = {"name": "UI_BIMBeam", "layer": UI, "components": [rt(**stretch())], "children": bar + [location]}
    write("UI_BIMBeam/UI_BIMBeam.prefab.json", {"root": root})


# The info panels hang from the screen point they are given (anchors at the lower-left corner of
# the screen, pivot at their own lower-left corner) and grow with their lines.
def info_panel(name, buttons):
    content = node("LayoutGroup_Content",
                   [rt(anchorMin=[0, 0], anchorMax=[0, 0], pivot=[0, 0], sizeDelta=[420, 0]),
                    {"type": "Image", "color": [0.03, 0.1, 0.18, 0.88]},
                    vlayout(4, (16, 16, 12, 12)),
                    {"type": "ContentSizeFitter", "verticalFit": 2}],
                   [text("Text_Content", "信息", 24, extra=[{"type": "LayoutElement", "preferredHeight": 36}])] +
                   [button(b, label, [0.1, 0.5, 0.9, 1], 24,
                           extra=[{"type": "LayoutElement", "preferredHeight": 56}], sizeDelta=[388, 56])
                    for b, label in buttons])
    root = {"name": name, "layer": UI,
            "components": [rt(anchorMin=[0, 0], anchorMax=[0, 0], pivot=[0, 0], sizeDelta=[420, 300])],
            "children": [content]}
    write("%s/%s.prefab.json" % (name, name), {"root": root})


if __name__ == "__main__":
    ui_bimbeam()
    info_panel("UI_BeamInfo", [("Button_Check", "查看钢筋"), ("Button_Detail", "详细信息")])
    info_panel("UI_BedInfo", [("Button_Check", "详细信息")])
