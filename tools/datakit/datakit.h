// The data kit writes the program's product data from code: the default data
// folder that zvr runs on, and the small fixtures the tests load.
#pragma once
#include <string>

// Writes <root>/data with everything the program needs to start. 1 on success;
// otherwise *error says what failed.
int WriteDefaultData(const std::string& root, std::string* error);

// Writes a JPEG picture of width x height from 24-bit RGB rows. 1 on success.
int WriteJpeg(const std::string& path, int width, int height, const unsigned char* rgb, int quality);

// The skin pictures of the product: the helmet's and each car type's default.
int WriteDefaultSkins(const std::string& skinsFolder, std::string* error);
struct ObjectNode;
// The vehicle body models data\veh\<code>.vob, in the order of BodyCodes;
// MakeBodyModel gives one as a node tree (free it with FreeObjectModel and
// delete), null for other numbers.
int WriteBodyModels(const std::string& vehFolder, std::string* error);
ObjectNode* MakeBodyModel(int index);
// The helmet model data\hmn\helmet.qze.
int WriteHelmetModel(const std::string& path, std::string* error);
ObjectNode* MakeHelmetModel();

// Files that hold only the common header of their kind, standing for content
// that later work fills in.
int WriteHeaderOnlyFile(const std::string& path, const char* magic, int headerByte, int version);
