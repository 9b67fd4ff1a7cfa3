#pragma once

#include <vector>

#include "standin/SongCatalogue.h"

namespace standin {

class StandinServer;

// Points the demo's web-page entries at the stand-in's own pages: a banner
// of the web-page kind (chart tab and settings), a service message with a
// page, a music video page for every song, and the text composer's example
// texts.
void addDemoWebPages(StandinServer& server, const std::vector<CatalogueSong>& songs);

}  // namespace standin
