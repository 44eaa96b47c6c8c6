// A small rig for the skeleton tests: a skeleton text with every attachment kind and timeline kind the
// reference tool covers, its atlas text, and helpers that read them into setup data.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skeleton/animation.h"
#include "skeleton/model.h"
#include "skeleton/skeleton_json.h"

namespace sktest {

// Two 8 x 8 regions side by side on a 16 x 16 page.
inline const char* kAtlas = R"(
page.png
size: 16,16
format: RGBA8888
filter: Linear,Linear
repeat: none
square
  rotate: false
  xy: 0, 0
  size: 8, 8
  orig: 8, 8
  offset: 0, 0
  index: -1
skin
  rotate: false
  xy: 8, 0
  size: 8, 8
  orig: 8, 8
  offset: 0, 0
  index: -1
)";

// Each bone names a parent listed above it. The mesh has as many vertex numbers as uv numbers,
// eight each, so they are plain x, y pairs without bone weights. In "walk", the first rotate keys
// go from 350 to 10, across the wrap at 360. The ffd key with offset 2 and vertices [3, 4] fills
// numbers 2 and 3 of those eight, the x and y of the second vertex. The draw order key moves
// "body" from place 0 to 2, giving arm, hand, body, and the key at 1.4 has no offsets, which
// restores the setup order. Two events share time 0.75.
inline const char* kRig = R"({
 "skeleton": {"hash": "h", "spine": "2.1.27", "width": 100, "height": 80},
 "bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "x": 10, "y": 5, "rotation": 30, "scaleX": 1.5, "length": 20},
  {"name": "lower", "parent": "upper", "x": 20, "length": 15},
  {"name": "free", "parent": "upper", "x": 5, "y": -3, "rotation": 10, "inheritRotation": false, "inheritScale": false},
  {"name": "tip", "parent": "lower", "x": 15}
 ],
 "slots": [
  {"name": "body", "bone": "root", "attachment": "hit"},
  {"name": "arm", "bone": "lower", "color": "ff8040c0", "attachment": "skin"},
  {"name": "hand", "bone": "tip", "attachment": "square"}
 ],
 "skins": {"default": {
   "body": {"hit": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
   "arm": {"skin": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                    "vertices": [0, 0, 8, 0, 8, 8, 0, 8]},
           "skin2": {"type": "region", "path": "square", "width": 8, "height": 8}},
   "hand": {"square": {"width": 4, "height": 4}}
 }},
 "events": {"step": {"int": 7, "string": "stomp"}},
 "animations": {
  "walk": {
   "bones": {
     "upper": {"rotate": [{"time": 0, "angle": 350, "curve": [0.25, 0, 0.75, 1]}, {"time": 0.5, "angle": 10},
                          {"time": 1, "angle": 40, "curve": "stepped"}, {"time": 1.5, "angle": 80}],
               "translate": [{"time": 0.2, "x": 4, "y": -2}, {"time": 1.2, "x": -6, "y": 8}]},
     "lower": {"scale": [{"time": 0, "x": 1, "y": 1, "curve": [0.1, 0.6, 0.4, 1]}, {"time": 1, "x": 2, "y": 0.5}],
               "flipX": [{"time": 0.9, "x": true}]}
   },
   "slots": {"arm": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000080"}],
                     "attachment": [{"time": 0.7, "name": "skin2"}, {"time": 1.3, "name": "skin"}]}},
   "ffd": {"default": {"arm": {"skin": [{"time": 0}, {"time": 0.6, "offset": 2, "vertices": [3, 4]}]}}},
   "drawOrder": [{"time": 0.4, "offsets": [{"slot": "body", "offset": 2}]}, {"time": 1.4}],
   "events": [{"time": 0.25, "name": "step"}, {"time": 0.75, "name": "step", "int": 9},
              {"time": 0.75, "name": "step", "string": "thud"}]
  },
  "idle": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 90}, {"time": 2, "angle": 90}]}}},
  "still": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 0}]}}}
 }
})";

// Setup data and the atlas it reads from, disposed together.
struct Loaded {
    Atlas* atlas = nullptr;
    SkeletonJson* json = nullptr;
    SkeletonData* data = nullptr;
    // Copied from the reader after the read, so a test can print it when the data did not load.
    std::string error;
    // Leaves the three pointers null, and the destructor still passes them on, so the dispose
    // functions have to accept null.
    Loaded() = default;
    Loaded(const std::string& skeleton, const std::string& atlasText) {
        // The order matters: the reader is built on the atlas because attachments look their
        // regions up there by name or path, as "skin2" does with "square".
        atlas = Atlas_Create(atlasText.data(), static_cast<int32_t>(atlasText.size()), "", 0);
        json = SkeletonJson_Create(atlas);
        data = SkeletonJson_ReadSkeletonData(json, skeleton.data(), skeleton.size());
        error = json->error;
    }
    ~Loaded() {
        // Goes in the reverse order of creation, so the atlas outlives the setup data whose
        // attachments point at its regions.
        SkeletonData_Dispose(data);
        SkeletonJson_Dispose(json);
        Atlas_Dispose(atlas);
    }
    // A copy would hold the same three pointers, and both destructors would dispose them.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// Owns one skeleton but only borrows the setup data. Declare it after the Loaded that holds the
// data, so that it is destroyed first.
struct SkeletonPtr {
    Skeleton* skeleton;
    explicit SkeletonPtr(SkeletonData* data) : skeleton(Skeleton_Create(data)) {}
    ~SkeletonPtr() { Skeleton_Dispose(skeleton); }
    Skeleton* operator->() const { return skeleton; }
    // Lets the object be passed where a Skeleton* is expected; ownership stays here, so the
    // pointer must not be kept or disposed by the receiver.
    operator Skeleton*() const { return skeleton; }
};

}  // namespace sktest
