// The images of pictures, one entry per file name and split, shared by every picture that shows
// them; and the registry of files that pictures gave up, released once no picture shows them.
#pragma once
#include <map>
#include <string>
#include <vector>

struct PictureImageEntry {
  std::string name;       // as given to the picture, or "<SCREENSHOT>", "<MAP_SCREENSHOT>"
  int divX = 1, divY = 1;  // the split asked for: with the name, the key
  int splitX = 1, splitY = 1;  // the split the cells were cut by (1 x 1 when the asked one did not fit)
  int whole = -1;          // the whole image; for a screenshot the capture the system state owns
  std::vector<int> cells;  // row by row
  int imageWidth = 0, imageHeight = 0;
  int cellWidth = 0, cellHeight = 0;
  int flags = 0;           // bit 0 movie, bit 1 looping movie
};

struct PictureImageCache {
  std::vector<PictureImageEntry> entries;
  // Files that some picture stopped using -> 1, and the picture that gave each up.
  std::map<std::string, int> releaseCandidates;
  std::map<std::string, int> givenUpBy;

  // Position of the entry for (name, divX, divY), or -1.
  int Find(const std::string& name, int divX, int divY) const;
  // Deletes the entry's cells and its whole image (a screenshot's capture is not the entry's).
  void DeleteEntryImages(PictureImageEntry& entry);
  // Deletes every entry's images and empties the entries; the registry stays.
  void ReleaseAll();
};

extern PictureImageCache gPictureImageCache;

// mode -1: the file is in use again; 0: picture `number` gave it up; other: given up by a string
// picture. Nothing for an empty name.
void RegisterPictureFile(const std::string& name, int mode, int number);
// Releases the images of given-up files that no picture of gPictureList shows; empties the registry.
void ReleaseUnusedImages();
// True for a screenshot name ("<SCREENSHOT>", "<MAP_SCREENSHOT>").
bool IsScreenshotName(const std::string& name);
