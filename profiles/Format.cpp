#include "profiles/Format.h"

namespace clipmoth::profiles {

const char* const kCategoryNames[12] = {"Recent", "Lumia", "Nseries", "Xseries", "Eseries", "Asha",
                                        "5series", "Other",  "Video",   "Audio",   "HD",     "Web"};

} // namespace clipmoth::profiles
