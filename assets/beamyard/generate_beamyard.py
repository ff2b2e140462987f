#!/usr/bin/env python3
"""Writes the precast beam yard's sample sources next to this script: the scene ("BIMBeam",
with the main camera and the check camera), the yard model ("BeamYard_01": steel binding beds,
casting beds with their curing sprays, the 25 m and 30 m storage areas), the beam templates
"YZL_{position}_{length}_{state}" (state 1 is the steel cage) and the yard configuration file the
project server hands out (../server/Config/config_beam_01.json). The panel templates are written
separately. Run it again after changing it; the output is deterministic."""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_CONFIG = os.path.join(HERE, "..", "server", "Config", "config_beam_01.json")

YARD = "BeamYard_01"
# The project layer the check camera draws (named "Check" in the viewer's layer table).
CHECK_LAYER = 8
ALL_LAYERS = 0xFFFFFFFF
DIFFUSE = "Legacy Shaders/Diffuse"

# ---- the yard -------------------------------------------------------------------------------
# Beds stand side by side along +X, each one long along +Z (the beams lie along Z). A production
# bed's origin is the top of its base, so a beam template placed at the bed's origin stands on
# it. A storage bed's origin is the centre of its rows at the top of its sleepers; its right
# axis (+X) is the direction across which the beams stand side by side.
# Bed numbers are the ones the project server's beam records use.
STEEL_BEDS = [("BZ-%02d" % (i + 1), -64.0 + 8.0 * i) for i in range(4)]
CASTING_BEDS = [("LM-%02d" % (i + 1), -20.0 + 8.0 * i) for i in range(6)]
STORE_30 = [("CL-%02d" % (i + 1), 42.0 + 17.0 * i, 0.0) for i in range(4)]
STORE_25 = [("CL-%02d" % (i + 5), 42.0 + 17.0 * i, 0.0) for i in range(2)]
BED_TOP = 0.3
STORE_TOP = 0.6

LENGTHS = {"25": (24.6, 1.42), "30": (29.6, 1.6)}
POSITIONS = ["N", "Z", "W"]
STATES = range(1, 8)

COLORS = {
    "ground": [0.52, 0.55, 0.50, 1], "bed": [0.62, 0.62, 0.60, 1], "bedSteel": [0.40, 0.44, 0.52, 1],
    "store": [0.58, 0.52, 0.42, 1], "sleeper": [0.36, 0.30, 0.24, 1], "pipe": [0.25, 0.45, 0.75, 1],
    "steel": [0.85, 0.30, 0.15, 1], "form": [0.20, 0.42, 0.72, 1], "fresh": [0.48, 0.48, 0.50, 1],
    "curing": [0.40, 0.43, 0.48, 1], "concrete": [0.78, 0.77, 0.73, 1], "jack": [0.95, 0.75, 0.15, 1],
    "grout": [0.90, 0.45, 0.15, 1], "road": [0.33, 0.33, 0.35, 1],
}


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


class Mesh:
    """Boxes gathered into one vertex stream per material."""

    def __init__(self):
        self.prims = {}

    def box(self, material, c, s):
        pos, nrm, idx = self.prims.setdefault(material, ([], [], []))
        faces = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
                 ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
                 ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]
        h = (s[0] / 2, s[1] / 2, s[2] / 2)
        for n, u, v in faces:
            base = len(pos) // 3
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [(n[i] + u[i] * a + v[i] * b) * h[i] for i in range(3)]
                pos.extend([round(c[0] + p[0], 4), round(c[1] + p[1], 4), round(c[2] + p[2], 4)])
                nrm.extend(n)
            idx.extend([base, base + 1, base + 2, base, base + 2, base + 3])
        return self

    def description(self, materials):
        return {"primitives": [{"positions": p, "normals": n, "indices": i, "material": materials.index(m)}
                               for m, (p, n, i) in sorted(self.prims.items())]}


def materials_of(prefix, names):
    return [{"name": "%s_%s" % (prefix, n), "color": COLORS[n], "shader": DIFFUSE} for n in names]


def cage(mesh, length, height, width):
    """Longitudinal bars and stirrups of a beam's reinforcement, inside the beam's outline."""
    bar = 0.08
    half = length / 2
    for y in (0.15, height * 0.55, height - 0.15):
        for z in (-0.22, 0.22):
            mesh.box("steel", (z, y, 0), (bar, bar, length - 0.3))
    for y in (height - 0.15,):
        for x in (-width / 2 + 0.2, width / 2 - 0.2):
            mesh.box("steel", (x, y, 0), (bar, bar, length - 0.3))
    steps = int(length / 1.2)
    for k in range(steps + 1):
        z = -half + 0.15 + (length - 0.3) * k / steps
        mesh.box("steel", (0.22, height / 2, z), (bar, height - 0.3, bar))
        mesh.box("steel", (-0.22, height / 2, z), (bar, height - 0.3, bar))
        mesh.box("steel", (0, height - 0.15, z), (width - 0.4, bar, bar))
    # The bottom form the cage is tied on: what a tap on a cage meets.
    mesh.box("steel", (0, 0.02, 0), (0.9, 0.04, length))


def beam_body(mesh, material, length, height, width, position):
    """A T beam: bottom bulb, web and deck flange; edge beams carry a kerb on their outer side."""
    mesh.box(material, (0, 0.2, 0), (0.9, 0.4, length))
    mesh.box(material, (0, height / 2, 0), (0.45, height - 0.4, length))
    mesh.box(material, (0, height - 0.13, 0), (width, 0.26, length))
    if position != "Z":
        side = -1 if position == "N" else 1
        mesh.box(material, (side * (width / 2 - 0.15), height + 0.15, 0), (0.3, 0.3, length))


def beam_model(position, length_text, state):
    length, height = LENGTHS[length_text]
    width = 2.4 if position == "Z" else 2.6
    mesh = Mesh()
    if state == 1:
        cage(mesh, length, height, width)
    else:
        body = {2: "fresh", 3: "fresh", 4: "curing"}.get(state, "concrete")
        if state == 2:
            # Formwork up around the cage, no concrete yet: the cage shows above the forms.
            cage(mesh, length, height, width)
            for x in (-0.75, 0.75):
                mesh.box("form", (x, height / 2 - 0.1, 0), (0.1, height - 0.2, length + 0.2))
        else:
            beam_body(mesh, body, length, height, width, position)
        if state == 3:
            for x in (-0.75, 0.75):
                mesh.box("form", (x, height / 2 - 0.1, 0), (0.1, height - 0.2, length + 0.2))
        if state == 5:
            for z in (-length / 2 - 0.35, length / 2 + 0.35):
                mesh.box("jack", (0, 0.5, z), (0.6, 0.6, 0.7))
        if state == 6:
            for z in (-length / 2 - 0.2, length / 2 + 0.2):
                mesh.box("grout", (0.3, 0.45, z), (0.15, 0.15, 0.4))
    name = "YZL_%s_%s_%d" % (position, length_text, state)
    names = sorted(mesh.prims)
    write("models/%s.prefab.json" % name,
          {"materials": materials_of(name, names),
           "root": {"name": name, "mesh": mesh.description(names), "components": [{"type": "MeshCollider"}]}},
          compact=True)


def bed(name, x, kind):
    """A production bed: a base slab 32 m long with its top at the bed's origin."""
    mesh = Mesh().box(kind, (0, -BED_TOP / 2, 0), (3.0, BED_TOP, 32.0))
    return {"name": name, "position": [x, BED_TOP, 0], "mesh": mesh.description([kind]),
            "components": [{"type": "MeshCollider"}]}


def store_bed(name, x, z):
    """A storage bed: a gravel pad wide enough for a row of four, with two sleepers across it."""
    mesh = Mesh().box("store", (0, -STORE_TOP + 0.1, 0), (15.5, 0.2, 33.0))
    children = [{"name": "Sleeper_%d" % i, "position": [0, -0.2, zz],
                 "mesh": {"shape": "cube", "size": [14.5, 0.4, 0.8], "material": 1}}
                for i, zz in ((1, -11.0), (2, 11.0))]
    return {"name": name, "position": [x, STORE_TOP, z], "mesh": mesh.description(["store"]),
            "components": [{"type": "MeshCollider"}], "children": children}


def spray(name, x):
    """The curing spray of one casting bed: a pipe along each side with nozzles that spray down
    onto the beam. Stopped until the bed's beam is being cured."""
    nozzles = []
    for side, yaw in ((-1, 90.0), (1, -90.0)):
        for k, z in enumerate((-12.0, -4.0, 4.0, 12.0)):
            nozzles.append({"name": "Nozzle_%s%d" % ("L" if side < 0 else "R", k + 1),
                            "position": [side * 2.2, 3.2, z], "rotation": [35.0, yaw, 0],
                            "components": [{"type": "ParticleEmitter", "playOnAwake": False, "loop": True,
                                            "emissionRate": 60, "startLifetime": 1.0, "startSpeed": 3.5,
                                            "startSize": 0.6, "startColor": [0.92, 0.97, 1.0, 0.9],
                                            "maxParticles": 120}]})
    pipes = [{"name": "Pipe_%s" % ("L" if side < 0 else "R"), "position": [side * 2.2, 3.3, 0],
              "mesh": {"shape": "cube", "size": [0.12, 0.12, 30.0], "material": 2}} for side in (-1, 1)]
    return {"name": name, "position": [x, BED_TOP, 0], "children": pipes + nozzles}


def yard_model():
    mats = ["ground", "store", "pipe", "bed", "bedSteel", "road"]
    materials = materials_of(YARD, mats)
    # Meshes of the beds name their materials by kind; map to this file's material list.
    def remap(node):
        if "mesh" in node and "primitives" in node["mesh"]:
            for p, kind in zip(node["mesh"]["primitives"], node.pop("_kinds")):
                p["material"] = mats.index(kind)
        for c in node.get("children", []):
            remap(c)
        return node

    steel = []
    for n, x in STEEL_BEDS:
        b = bed(n, x, "bedSteel")
        b["_kinds"] = ["bedSteel"]
        steel.append(remap(b))
    casting = []
    for n, x in CASTING_BEDS:
        b = bed(n, x, "bed")
        b["_kinds"] = ["bed"]
        casting.append(remap(b))
    sprays = [spray(n, x) for n, x in CASTING_BEDS]

    def store(beds):
        out = []
        for n, x, z in beds:
            b = store_bed(n, x, z)
            b["_kinds"] = ["store"]
            out.append(remap(b))
        return out

    # The ground and the yard road: no collider, so a tap on them is a tap on empty space.
    ground = {"name": "Ground", "position": [10, -0.05, 0],
              "mesh": {"shape": "cube", "size": [200, 0.1, 90], "material": 0}}
    road = {"name": "Road", "position": [10, 0.01, -22],
            "mesh": {"shape": "cube", "size": [200, 0.02, 6], "material": 5}}
    root = {"name": YARD, "children": [
        ground, road,
        {"name": "ManufactureRoot_SteelBinding", "children": steel},
        {"name": "ManufactureRoot_Normal", "children": casting},
        {"name": "SprayRoot_Normal", "children": sprays},
        {"name": "StoreRoot_25", "children": store(STORE_25)},
        {"name": "StoreRoot_30", "children": store(STORE_30)},
    ]}
    # Sleepers use the sleeper colour: their cube material index 1 is "store"; give them their own.
    materials.append({"name": YARD + "_sleeper", "color": COLORS["sleeper"], "shader": DIFFUSE})
    for area in root["children"][5:7]:
        for b in area["children"]:
            for s in b["children"]:
                s["mesh"]["material"] = len(materials) - 1
    write("models/%s.prefab.json" % YARD, {"materials": materials, "root": root}, compact=True)


# ---- scene and configuration ---------------------------------------------------------------
# The default view: the whole yard from the south, steel binding beds on the left, casting beds
# in the middle, storage on the right.
DEFAULT_TARGET = (12.0, 0.0, 0.0)
DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE = 38.0, 0.0, 125.0


def camera_position(target, pitch, yaw, distance):
    p, y = math.radians(pitch), math.radians(yaw)
    forward = (math.cos(p) * math.sin(y), -math.sin(p), math.cos(p) * math.cos(y))
    return [round(target[i] - forward[i] * distance, 2) for i in range(3)]


def scene():
    main = {"name": "Main Camera", "tag": "MainCamera",
            "position": camera_position(DEFAULT_TARGET, DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE),
            "rotation": [DEFAULT_PITCH, DEFAULT_YAW, 0],
            "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.5, "farClipPlane": 2000,
                            "cullingMask": ALL_LAYERS & ~(1 << CHECK_LAYER),
                            "backgroundColor": [0.66, 0.78, 0.90, 1]}]}
    # Check mode shows one beam alone: this camera draws the check layer only.
    check = {"name": "CheckCamera", "position": [0, 12, -12], "rotation": [45, 0, 0],
             "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 500,
                             "depth": 1, "cullingMask": 1 << CHECK_LAYER,
                             "backgroundColor": [0.10, 0.13, 0.18, 1]}]}
    write("BIMBeam.scene.json", {"nodes": [main, check]})


def location(name, label, bed_type, target, pitch, yaw, distance):
    return {"name": name, "projectName": label, "position": vec(*target), "rotation": vec(pitch, yaw, 0),
            "distance": distance, "bedType": bed_type}


def server_config():
    eye = camera_position(DEFAULT_TARGET, DEFAULT_PITCH, DEFAULT_YAW, DEFAULT_DISTANCE)
    locations = [
        location("SteelBinding", "钢筋绑扎区", 1, (-52.0, 0.0, 0.0), 40, 20, 55),
        location("Normal", "制梁区", 2, (0.0, 0.0, 0.0), 40, 0, 65),
        location("Store_30", "30米存梁区", 3, (67.5, 0.0, 0.0), 40, -15, 70),
        location("Store_25", "25米存梁区", 3, (50.5, 0.0, 0.0), 40, -15, 55),
    ]
    config = {
        "assetName": [YARD],
        "cameraConfig": {
            "cameraObjName": "Main Camera", "nearClipPlane": 0.5, "farClipPlane": 2000,
            "clampRange": True, "clampX": True, "clampY": True, "clampZ": True,
            "range": {"center": vec(10, 100, -20), "extents": vec(200, 100, 200)},
            "clampYawAngle": False, "clampPitchAngle": True, "yawSensitivity": 0.1, "pitchSensitivity": 0.1,
            "minPitch": 5, "maxPitch": 89, "pinchZoomSensitivity": 2, "panningSensitivity": 0.5,
            "minSensitivityRatio": 0.01, "designDpi": 96, "designWidth": 1920, "designHeight": 1080,
            "collisionLayerMask": ["Default"], "originalPosition": vec(*eye),
            "originalPitch": DEFAULT_PITCH, "originalYaw": DEFAULT_YAW, "updatePitchByPosY": False},
        "minimapData": {"mapPosition": {"x": 620, "y": 180}},
        "uiData": {"projectName": "一号预制梁场", "pile": "K14+200.000 - K14+400.000", "length": "200",
                   "arrayBeamLocationData": locations},
    }
    with open(SERVER_CONFIG, "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    for p in POSITIONS:
        for length in LENGTHS:
            for s in STATES:
                beam_model(p, length, s)
    yard_model()
    scene()
    server_config()
