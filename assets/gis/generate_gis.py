#!/usr/bin/env python3
"""Writes the GIS overview's sample sources next to this script: the panel templates
(UI_Location, UI_Location3D, UI_Video3D, UI_GISProgress), the GIS scene, the streaming
configuration of the 20 km road ("GIS_Road") and the few model templates it places.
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
                                      [node("Item", [rt(anchorMin=[0, 0.5], anchorMax=[1, 0.5], sizeDelta=[0, 56]),
                                                     {"type": "Toggle"}],
                                            [text("Item Label", "选项", 24, align=4, anchorMin=[0, 0],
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


def world_canvas(name, size, children):
    return {"name": name, "layer": UI,
            "components": [rt(sizeDelta=size),
                           {"type": "Canvas", "renderMode": 2}, {"type": "CanvasGroup"}],
            "scale": [0.5, 0.5, 0.5],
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
                                            sizeDelta=[200, 56]), {"type": "Image", "color": [0.1, 0.5, 0.9, 1]},
                                         {"type": "Button"}],
                  [text("Text", "进入", 26, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    pin = image("Image_Pin", [0.2, 0.7, 1, 1], anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 1],
                sizeDelta=[6, 80])
    write("UI_Location3D/UI_Location3D.prefab.json",
          {"root": world_canvas("UI_Location3D", [440, 380], [title, content, button, pin])})


def ui_video3d():
    button = node("Button_Video", [rt(sizeDelta=[120, 120]), {"type": "Image", "color": [0.9, 0.3, 0.3, 0.95]},
                                   {"type": "Button"}],
                  [text("Text", "视频", 30, align=4, anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    write("UI_Video3D/UI_Video3D.prefab.json", {"root": world_canvas("UI_Video3D", [140, 140], [button])})


def ui_gisprogress():
    icons = [image("Image_" + k, c, active=False, anchorMin=[0, 0.5], anchorMax=[0, 0.5], anchoredPosition=[-24, 0],
                   sizeDelta=[32, 32])
             for k, c in (("BIMBridge", [0.3, 0.7, 1, 1]), ("BIMTunnel", [1, 0.6, 0.2, 1]),
                          ("BIMBeam", [0.3, 0.9, 0.5, 1]), ("BIMRoad", [0.9, 0.9, 0.3, 1]))]
    detail = node("Item_Detail", [rt(sizeDelta=[380, 40]), {"type": "LayoutElement", "preferredHeight": 40}],
                  [text("Text_DetailTitle", "项目", 22, anchorMin=[0, 0], anchorMax=[0.4, 1], sizeDelta=[0, 0]),
                   text("Text_All", "0", 22, align=5, anchorMin=[0.4, 0], anchorMax=[0.7, 1], sizeDelta=[0, 0]),
                   text("Text_Finished", "0", 22, align=5, anchorMin=[0.7, 0], anchorMax=[1, 1], sizeDelta=[0, 0])])
    card = node("Image_Progress",
                [rt(sizeDelta=[400, 300]), {"type": "Image", "color": [0.03, 0.1, 0.18, 0.85]},
                 {"type": "LayoutElement", "preferredHeight": 300, "preferredWidth": 400}],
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


if __name__ == "__main__":
    ui_location()
    ui_location3d()
    ui_video3d()
    ui_gisprogress()
