#!/usr/bin/env python3
"""Writes the organisation chart's sample sources next to this script: the chart panel template
(UI_Organization, with the node and group box templates inside it) and the chart's scene
("Organization"). Also writes the demo host's sample trees (../demo/organization_tree*.json).
Run it again after changing it; the output is deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "demo")
UI = 5
# Box size and the spacing of a children row (also the gap between rows).
W, H, X = 150, 70, 56
WHITE = [1, 1, 1, 1]
# Buttons keep their colours when pressed or hovered; a disabled one fades.
STILL = {"normalColor": WHITE, "highlightedColor": WHITE, "pressedColor": [0.85, 0.85, 0.85, 1],
         "selectedColor": WHITE, "disabledColor": [0.55, 0.55, 0.55, 0.6]}


def rt(**kw):
    # Edge offsets are written as the size delta and anchored position they make (pivot in the
    # middle unless given).
    if "offsetMin" in kw:
        lo, hi = kw.pop("offsetMin"), kw.pop("offsetMax")
        pivot = kw.get("pivot", [0.5, 0.5])
        kw["sizeDelta"] = [hi[0] - lo[0], hi[1] - lo[1]]
        kw["anchoredPosition"] = [lo[0] + kw["sizeDelta"][0] * pivot[0],
                                  lo[1] + kw["sizeDelta"][1] * pivot[1]]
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


def text(name, s, size=24, color=WHITE, align=4, **r):
    r.setdefault("anchorMin", [0, 0])
    r.setdefault("anchorMax", [1, 1])
    r.setdefault("sizeDelta", [0, 0])
    return node(name, [rt(**r), {"type": "Text", "text": s, "fontSize": size, "alignment": align,
                                  "color": list(color), "raycastTarget": False}])


def image(name, color, raycast=True, children=None, active=True, **r):
    img = {"type": "Image", "color": list(color)}
    if not raycast:
        img["raycastTarget"] = False
    return node(name, [rt(**r), img], children, active)


def button(name, color, children=None, active=True, extra=None, **r):
    b = {"type": "Button"}
    b.update(STILL)
    comps = [rt(**r), {"type": "Image", "color": list(color)}, b] + (extra or [])
    return node(name, comps, children, active)


def write(path, obj):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def children_row(**r):
    # Children side by side from the middle, each keeping the size the chart gives it.
    return node("LayoutGroup_Children",
                [rt(sizeDelta=[0, 0], **r),
                 {"type": "HorizontalLayoutGroup", "spacing": X, "childAlignment": 1,
                  "childControlWidth": False, "childControlHeight": False,
                  "childForceExpandWidth": False, "childForceExpandHeight": False},
                 {"type": "ContentSizeFitter", "horizontalFit": 2, "verticalFit": 2}])


def fold_button(name, label, pos, anchor, ignore_layout=False, pivot=(0.5, 0.5)):
    extra = [{"type": "LayoutElement", "ignoreLayout": True}] if ignore_layout else None
    return button(name, [0.96, 0.97, 1, 1], [text("Text", label, 24, color=[0.2, 0.25, 0.35, 1])],
                  extra=extra, anchorMin=anchor, anchorMax=anchor, pivot=list(pivot),
                  anchoredPosition=pos, sizeDelta=[28, 28])


def curve():
    # Runs from the top middle of the widget up to the parent's fold button; its points are set
    # when the chart is drawn.
    return node("LineRenderer_Line",
                [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], sizeDelta=[0, 0]),
                 {"type": "UIPolyline", "color": [0.42, 0.5, 0.62, 1], "lineThickness": 3,
                  "bezierMode": 1, "raycastTarget": False}], active=False)


def node_template():
    box = button("Button_Node", [0.2, 0.25, 0.35, 1], [
        image("Image_BG", [0.33, 0.49, 0.99, 1], False, anchorMin=[0, 0], anchorMax=[1, 1],
              sizeDelta=[-6, -6]),
        text("Text_Name", "部门", 22),
        # Hanging below the box: the children's curves end at their lower edge.
        fold_button("Button_ShowChildren", "+", [0, 0], [0.5, 0], pivot=(0.5, 1)),
        fold_button("Button_HideChildren", "-", [0, 0], [0.5, 0], pivot=(0.5, 1)),
        children_row(anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 1],
                     anchoredPosition=[0, -X]),
    ], anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1], sizeDelta=[W, H])
    return node("UI_Node", [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                               sizeDelta=[W, H])], [curve(), box], active=False)


def group_template():
    # The frame goes behind the sub-root's tree when the chart is drawn; its offsets here are
    # the margin it keeps around that tree. The title tab sits on the frame's top edge, the
    # leaves' row at the bottom of the group, one gap below the sub-tree.
    frame = image("Image_BG", [0.42, 0.5, 0.62, 0.22], False, anchorMin=[0, 0], anchorMax=[1, 1],
                  offsetMin=[-14, -14], offsetMax=[14, 10])
    title = button("Button_NodeGroup", [0.16, 0.24, 0.42, 1], [text("Text_Name", "分组", 20)],
                   anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 0], anchoredPosition=[0, 4],
                   sizeDelta=[W, 26])
    row = children_row(anchorMin=[0.5, 0], anchorMax=[0.5, 0], pivot=[0.5, 0])
    row["children"] = [
        # Shown while the leaves are hidden: just below the frame.
        fold_button("Button_ShowChildren", "+", [0, -30], [0.5, 1], True),
        # Shown with the leaves: in the gap between the frame and the leaves.
        fold_button("Button_HideChildren", "-", [0, X // 2 + 6], [0.5, 1], True),
    ]
    return node("UI_NodeGroup", [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                                    sizeDelta=[W, H])], [curve(), frame, title, row], active=False)


def menu():
    entries = [("Button_Edit", "编辑"), ("Button_Add", "添加下级"), ("Button_Group", "设为分组"),
               ("Button_Remove", "删除")]
    buttons = [button(n, [0.16, 0.24, 0.42, 1], [text("Text", s, 22)],
                      extra=[{"type": "LayoutElement", "preferredHeight": 48}], sizeDelta=[150, 48])
               for n, s in entries]
    return node("LayoutGroup_Menu",
                [rt(anchorMin=[0.5, 0.5], anchorMax=[0.5, 0.5], pivot=[0, 0.5],
                    sizeDelta=[170, 4 * 48 + 3 * 6 + 20]),
                 {"type": "Image", "color": [0.95, 0.96, 0.99, 0.97]},
                 {"type": "VerticalLayoutGroup", "padding": [10, 10, 10, 10], "spacing": 6,
                  "childControlWidth": True, "childControlHeight": True,
                  "childForceExpandWidth": True, "childForceExpandHeight": False}],
                buttons, active=False)


def ui_organization():
    chart = node("Chart", [rt(anchorMin=[0, 0], anchorMax=[1, 1], offsetMin=[0, 0],
                              offsetMax=[0, -130])],
                 [node("Transform_Root", [rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1],
                                             sizeDelta=[W, H])])])
    title = image("Image_Title", [0.12, 0.2, 0.34, 1], False,
                  [text("Text_Title", "组织架构", 34)],
                  anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 90])
    back = button("Button_Back", [0.25, 0.45, 0.8, 1], [text("Text", "返回", 26)],
                  anchorMin=[0, 1], anchorMax=[0, 1], pivot=[0, 1], anchoredPosition=[30, -17],
                  sizeDelta=[140, 56])
    reset = button("Button_Reset", [0.25, 0.45, 0.8, 1], [text("Text", "复位", 26)],
                   anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1], anchoredPosition=[-30, -17],
                   sizeDelta=[140, 56])
    bg = button("Button_BG", [0.93, 0.95, 0.98, 1], anchorMin=[0, 0], anchorMax=[1, 1],
                sizeDelta=[0, 0])
    root = node("UI_Organization",
                [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
                [bg, chart, title, back, reset, node_template(), group_template(), menu()])
    write(os.path.join(HERE, "UI_Organization", "UI_Organization.prefab.json"), {"root": root})


def scene():
    write(os.path.join(HERE, "Organization.scene.json"), {"nodes": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3,
                         "farClipPlane": 100, "backgroundColor": [0.93, 0.95, 0.98, 1]}]}]})


def org(organ_id, name, kind, pid, leaves=None, show=True, sub=None, company="第一工程公司"):
    n = {"organ_id": organ_id, "organ": name, "organ_pid": pid, "organ_type": kind,
         "organ_company": company, "account_counts": len(leaves or []) + 1}
    if leaves:
        n["leaves"] = leaves
    if sub is not None:
        n["subRoot"] = sub
    if not show:
        n["bShowChildren"] = False
    return n


def staff(pid, names, first_id):
    return [org(first_id + i, n, 3, pid) for i, n in enumerate(names)]


def sample_tree(refreshed):
    quality = staff(102, ["赵工", "钱工"] + (["郑工"] if refreshed else []), 1021)
    engineering = org(10, "工程管理部", 1, 1, [
        org(101, "技术组", 2, 10, staff(101, ["张工", "李工", "王工"], 1011), show=False),
        org(102, "质量组", 2, 10, quality),
        org(103, "安全组", 2, 10, staff(103, ["孙工", "周工", "吴工"], 1031), show=False),
    ])
    bridge = org(20, "桥梁施工队", 1, 1, [
        org(21, "后勤保障组", 4, 20, staff(21, ["食堂", "车队"], 2101), show=False),
    ], sub=org(200, "桥梁分部", 1, 20, [
        org(201, "一工区", 2, 200, staff(201, ["钢筋班", "模板班"], 2011), show=False),
        org(202, "二工区", 2, 200, staff(202, ["架梁班"], 2021), show=False),
    ]))
    materials = org(30, "物资设备部" if not refreshed else "物资设备中心", 1, 1, [
        org(301, "采购组", 2, 30, staff(301, ["刘工", "陈工"], 3011)),
        org(302, "仓储组", 2, 30, staff(302, ["杨工", "黄工"], 3021)),
        org(303, "设备组", 2, 30, staff(303, ["林工", "何工"], 3031)),
    ], show=False)
    finance = org(40, "财务合约部", 1, 1, [
        org(401, "合同组", 2, 40, staff(401, ["高工", "罗工"], 4011)),
        org(402, "核算组", 2, 40, staff(402, ["梁工", "宋工"], 4021)),
    ], show=False)
    # The archive's ID repeats the safety group's: the host's data may hold such mistakes.
    office = org(50, "综合办公室", 1, 1, [
        org(501, "行政组", 2, 50, staff(501, ["唐工", "许工"], 5011)),
        org(502, "人事组", 2, 50, staff(502, ["韩工", "冯工"], 5021)),
        org(103, "档案室", 2, 50),
    ], show=False)
    return org(1, "项目总部", 0, 0, [engineering, bridge, materials, finance, office])


def count(n):
    return 1 + sum(count(c) for c in n.get("leaves", [])) + (count(n["subRoot"]) if "subRoot" in n else 0)


def demo_trees():
    for refreshed, name in ((False, "organization_tree.json"), (True, "organization_tree_refresh.json")):
        tree = sample_tree(refreshed)
        assert count(tree) >= 40
        path = os.path.join(DEMO, name)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(tree, f, ensure_ascii=False, separators=(",", ":"))
            f.write("\n")


if __name__ == "__main__":
    ui_organization()
    scene()
    demo_trees()
