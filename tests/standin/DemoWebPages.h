#pragma once

#include <vector>

#include "standin/SongCatalogue.h"

namespace standin {

class StandinServer;

// Points the demo's web-page entries at the stand-in's own pages: a service
// message with a page, a music video page for every song, and the text
// composer's example texts.
void addDemoWebPages(StandinServer& server, const std::vector<CatalogueSong>& songs);

// The first banner (chart tab and settings), of the web-page kind: the demo
// page. Added after whatever else sets the banners.
void addDemoPageBanner(StandinServer& server);

}  // namespace standin
