#!/usr/bin/env python3
"""Writes the bridge progress scene's sample sources next to this script: the scene
("BIMBridge", with the main camera and the check camera), the streaming configuration of the
unit 青龙河特大桥 ("Bridge_QLH": the bridges and the terrain), the bridge model templates
(models/), the steel reinforcement templates of the precast beam groups, and the bridge
configuration file the project server hands out (../server/Config/config_bridge_qlh.json).
The panel templates (UI_*) are written by hand. Run it again after changing it; the output is
deterministic."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_CONFIG = os.path.join(HERE, "..", "server", "Config", "config_bridge_qlh.json")

# The project layer the check camera draws (named "Check" in the viewer's layer table).
CHECK_LAYER = 8
ALL_LAYERS = 0xFFFFFFFF

# ---- the bridges ---------------------------------------------------------------------------
# Every bridge model is built along its own +X axis from the first abutment (X = 0); the ground
# is at Y = 0. A bridge of N spans has supports 0..N: abutments at both ends (TS), piers in
# between. Component numbers are the ones the project server's records use:
#   ZJ-k-1, ZJ-k-2  piles of support k          CT-k  pile cap of pier k
#   DZ-k-1, DZ-k-2  columns of pier k           XL-k  tie beam of pier k
#   GL-k            cap beam of pier k          TS-k  abutment body (k = 0 and k = N)
#   j-1, j-2        precast beams of span j, in both groups YZL_L and YZL_R (the same numbers)
#   QM-j            deck slab of span j (the group that stands for the whole bridge)
SPAN = 30.0
DECK_WIDTH = 10.4
COLUMN_Z = 3.0
GIRDER_Z = {"YZL_L": (3.75, 1.25), "YZL_R": (-1.25, -3.75)}
GIRDER_SIZE = (SPAN - 1.4, 1.4, 2.2)

# name, unit-local placement (x, z, yaw), span count, mark chainage start (metres after K12+000)
BRIDGES = [
    ("QLH_Left", (0.0, 8.0, 0.0), 8),
    ("QLH_Right", (0.0, -8.0, 0.0), 8),
    # The interchange ramp leaves the right bridge after its fourth span and turns away.
    ("QLH_Ramp", (126.0, -22.0, 18.0), 5),
]

# Colours by kind, far enough apart that finished parts read as such next to the white
# see-through unfinished ones.
KIND_COLORS = {
    "ZJ": [0.55, 0.40, 0.28, 1], "CT": [0.45, 0.47, 0.52, 1], "DZ": [0.35, 0.52, 0.72, 1],
    "XL": [0.30, 0.62, 0.60, 1], "GL": [0.85, 0.55, 0.25, 1], "TS": [0.55, 0.55, 0.58, 1],
    "YZL": [0.90, 0.78, 0.35, 1], "QM": [0.30, 0.30, 0.33, 1],
}
KIND_ORDER = ["QM", "ZJ", "XL", "CT", "DZ", "GL", "TS", "YZL_L", "YZL_R"]


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def write(rel, obj, compact=False):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        if compact:
            # Generated vertex streams: one line, nobody reads them.
            json.dump(obj, f, ensure_ascii=False, separators=(",", ":"))
        else:
            json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


def component(name, position, size, material):
    """A component: one box mesh with a collider for picking."""
    return {"name": name, "position": list(position),
            "mesh": {"shape": "cube", "size": list(size), "material": material},
            "components": [{"type": "MeshCollider"}]}


def bridge_components(spans):
    """The component groups of one bridge: kind code -> list of components."""
    groups = {k: [] for k in KIND_ORDER}
    mat = {k: i for i, k in enumerate(["ZJ", "CT", "DZ", "XL", "GL", "TS", "YZL", "QM"])}
    for k in range(spans + 1):
        x = SPAN * k
        for p, z in ((1, COLUMN_Z), (2, -COLUMN_Z)):
            groups["ZJ"].append(component("ZJ-%d-%d" % (k, p), (x, -5.0, z), (1.4, 12.0, 1.4), mat["ZJ"]))
        if k in (0, spans):
            groups["TS"].append(component("TS-%d" % k, (x, 5.55, 0), (3.0, 11.1, DECK_WIDTH), mat["TS"]))
            continue
        groups["CT"].append(component("CT-%d" % k, (x, 0.75, 0), (3.2, 1.5, 9.0), mat["CT"]))
        for p, z in ((1, COLUMN_Z), (2, -COLUMN_Z)):
            groups["DZ"].append(component("DZ-%d-%d" % (k, p), (x, 5.5, z), (1.6, 8.0, 1.6), mat["DZ"]))
        groups["XL"].append(component("XL-%d" % k, (x, 5.0, 0), (1.0, 1.0, 2 * COLUMN_Z - 1.6), mat["XL"]))
        groups["GL"].append(component("GL-%d" % k, (x, 10.3, 0), (2.2, 1.6, DECK_WIDTH), mat["GL"]))
    for j in range(1, spans + 1):
        x = SPAN * (j - 0.5)
        for g, zs in GIRDER_Z.items():
            for b, z in enumerate(zs, start=1):
                groups[g].append(component("%d-%d" % (j, b), (x, 11.8, z), GIRDER_SIZE, mat["YZL"]))
        # The deck slab sits between the outer beams' top edges, so a tap from above reaches
        # the outer beams as well as the deck.
        groups["QM"].append(component("QM-%d" % j, (x, 12.7, 0), (SPAN, 0.4, DECK_WIDTH - 2.0), mat["QM"]))
    return groups


def pile_points(spans):
    """Mark points above the deck, one per span start, in chainage order."""
    return {"name": "PilePoint",
            "children": [{"name": "P%d" % d, "position": [SPAN * d + SPAN * 0.5, 16.0, 0]}
                         for d in range(spans)]}


def bridge_model(name, spans):
    groups = bridge_components(spans)
    materials = [{"name": "%s_%s" % (name, k), "color": KIND_COLORS[k], "shader": "Legacy Shaders/Diffuse"}
                 for k in ["ZJ", "CT", "DZ", "XL", "GL", "TS", "YZL", "QM"]]
    children = [{"name": g, "children": groups[g]} for g in KIND_ORDER]
    children.append(pile_points(spans))
    write("models/%s.prefab.json" % name, {"materials": materials, "root": {"name": name, "children": children}})


# ---- steel reinforcement of the precast beams ----------------------------------------------
def box(cx, cy, cz, sx, sy, sz, pos, nrm, idx):
    faces = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]
    h = (sx / 2, sy / 2, sz / 2)
    for n, u, v in faces:
        base = len(pos) // 3
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [(n[i] + u[i] * a + v[i] * b) * h[i] for i in range(3)]
            pos.extend([round(cx + p[0], 4), round(cy + p[1], 4), round(cz + p[2], 4)])
            nrm.extend(n)
        idx.extend([base, base + 1, base + 2, base, base + 2, base + 3])


def steel_model(group):
    """A reinforcement cage inside a beam (the beam's own axes): longitudinal bars and
    stirrups, one mesh, so the whole cage sits on the check layer with its root."""
    pos, nrm, idx = [], [], []
    length, height, width = GIRDER_SIZE[0] - 0.4, GIRDER_SIZE[1] - 0.3, GIRDER_SIZE[2] - 0.3
    bar = 0.08
    for y in (-height / 2, 0, height / 2):
        for z in (-width / 2, width / 2):
            box(0, y, z, length, bar, bar, pos, nrm, idx)
    steps = 28
    for s in range(steps + 1):
        x = -length / 2 + length * s / steps
        box(x, height / 2, 0, bar, bar, width, pos, nrm, idx)
        box(x, -height / 2, 0, bar, bar, width, pos, nrm, idx)
        box(x, 0, width / 2, bar, height, bar, pos, nrm, idx)
        box(x, 0, -width / 2, bar, height, bar, pos, nrm, idx)
    write("models/%s_1.prefab.json" % group,
          {"materials": [{"name": group + "_1", "color": [0.85, 0.3, 0.15, 1], "shader": "Legacy Shaders/Diffuse"}],
           "root": {"name": group + "_1", "mesh": {"positions": pos, "normals": nrm, "indices": idx,
                                                   "material": 0}}}, compact=True)


# ---- terrain, streaming configuration, scene ---------------------------------------------
def terrain_model():
    # The ground with the river the bridges cross; no collider, so a tap on the ground is a
    # tap on empty space.
    write("models/Bridge_Terrain.prefab.json", {
        "materials": [{"name": "Bridge_Ground", "color": [0.45, 0.58, 0.34, 1], "shader": "Legacy Shaders/Diffuse"},
                      {"name": "Bridge_River", "color": [0.25, 0.45, 0.75, 1], "shader": "Legacy Shaders/Diffuse"}],
        "root": {"name": "Bridge_Terrain",
                 "children": [{"name": "Ground", "position": [120, -0.5, -40],
                               "mesh": {"shape": "cube", "size": [900, 1, 600], "material": 0}},
                              {"name": "River", "position": [105, 0.05, -40],
                               "mesh": {"shape": "cube", "size": [40, 0.1, 600], "material": 1}}]}})


def streaming_config():
    def piece(asset, x, y, z, yaw=0.0):
        return {"assetName": asset, "position": vec(x, y, z), "rotation": vec(0, yaw, 0), "scale": vec(1, 1, 1)}

    def group(name, pieces):
        return {"objName": name, "position": vec(0, 0, 0), "rotation": vec(0, 0, 0), "scale": vec(1, 1, 1),
                "arraySceneObjectData": pieces}

    config = {"roadName": "青龙河特大桥", "modelRoot": "Model",
              "rootPosition": vec(0, 0, 0), "rootRotation": vec(0, 0, 0), "rootScale": vec(1, 1, 1),
              "arrayPointDataGroup": [],
              "arraySceneObjectRootData": [
                  group("Bridges", [piece(n, x, 0, z, yaw) for n, (x, z, yaw), _ in BRIDGES]),
                  group("Terrains", [piece("Bridge_Terrain", 0, 0, 0)])]}
    write("Bridge_QLH.json", config)


# The default view: the whole unit from the south-west, high enough to see the piers, caps,
# beams and deck of all three bridges.
DEFAULT_TARGET = (125.0, 6.0, -15.0)
DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE = 24.0, 0.0, 190.0


def camera_position(target, pitch, yaw, distance):
    import math
    p, y = math.radians(pitch), math.radians(yaw)
    forward = (math.cos(p) * math.sin(y), -math.sin(p), math.cos(p) * math.cos(y))
    return [round(target[i] - forward[i] * distance, 2) for i in range(3)]


def scene():
    main = {"name": "Main Camera", "tag": "MainCamera",
            "position": camera_position(DEFAULT_TARGET, DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE),
            "rotation": [DEFAULT_PITCH, DEFAULT_YAW, 0],
            "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.5, "farClipPlane": 3000,
                            "cullingMask": ALL_LAYERS & ~(1 << CHECK_LAYER),
                            "backgroundColor": [0.62, 0.76, 0.90, 1]}]}
    # Check mode shows one beam alone: this camera draws the check layer only.
    check = {"name": "CheckCamera", "position": [0, 10, -16], "rotation": [45, 0, 0],
             "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 500,
                             "depth": 1, "cullingMask": 1 << CHECK_LAYER,
                             "backgroundColor": [0.10, 0.13, 0.18, 1]}]}
    write("BIMBridge.scene.json", {"nodes": [main, check]})


def server_config():
    locations = []
    names = {"QLH_Left": "青龙河特大桥左幅", "QLH_Right": "青龙河特大桥右幅", "QLH_Ramp": "龙门互通A匝道桥"}
    import math
    for n, (x, z, yaw), spans in BRIDGES:
        half = SPAN * spans / 2
        c = (x + math.cos(math.radians(yaw)) * half, 6.0, z - math.sin(math.radians(yaw)) * half)
        locations.append({"name": n, "projectName": names[n], "position": vec(round(c[0], 2), c[1], round(c[2], 2)),
                          "rotation": vec(20, 0, 0), "distance": 30 + SPAN * spans * 0.3})
    eye = camera_position(DEFAULT_TARGET, DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE)
    config = {
        "assetName": ["Bridge_QLH"],
        "EachBlockRange": 500,
        "InsideOffset": 2,
        "cameraConfig": {
            "cameraObjName": "Main Camera", "nearClipPlane": 0.5, "farClipPlane": 3000,
            "clampRange": True, "clampX": True, "clampY": True, "clampZ": True,
            "range": {"center": vec(130, 205, -60), "extents": vec(400, 200, 400)},
            "clampYawAngle": False, "clampPitchAngle": True, "yawSensitivity": 0.1, "pitchSensitivity": 0.1,
            "minPitch": 5, "maxPitch": 89, "pinchZoomSensitivity": 2, "panningSensitivity": 0.5,
            "minSensitivityRatio": 0.01, "designDpi": 96, "designWidth": 1920, "designHeight": 1080,
            "collisionLayerMask": ["Default"], "originalPosition": vec(*eye),
            "originalPitch": DEFAULT_PITCH, "originalYaw": DEFAULT_YAW, "updatePitchByPosY": False},
        "minimapData": {"mapPosition": {"x": 620, "y": 180}},
        "uiData": {"projectName": "青龙河特大桥", "pile": "K12+350.000 - K13+120.500", "length": "770.5",
                   "arrayBridgeLocationData": locations},
    }
    with open(SERVER_CONFIG, "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    for name, _, spans in BRIDGES:
        bridge_model(name, spans)
    for g in GIRDER_Z:
        steel_model(g)
    terrain_model()
    streaming_config()
    scene()
    server_config()
