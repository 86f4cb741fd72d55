// The schedule reader's walk over pugixml's tree, for the benchmarks that
// measure against it. Native only.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/BenchListings.h"

namespace bench {

// The same walk over pugixml's tree: searches go on after the last element
// taken, categories from the first child.
inline void WalkPugi(const pugi::xml_document& doc, std::vector<Record>& out)
{
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node programme = root.child("programme"); programme;
         programme = programme.next_sibling("programme")) {
        Record p;
        p.start = programme.attribute("start").value();
        p.stop = programme.attribute("stop").value();
        p.channel = programme.attribute("channel").value();
        pugi::xml_node at = programme.child("title");
        pugi::xml_node from = at;
        if (at)
            p.title = at.child_value();
        at = from ? from.next_sibling("desc") : programme.child("desc");
        if (at) {
            p.desc = at.child_value();
            from = at;
        }
        for (at = from ? from.next_sibling("episode-num") : programme.child("episode-num"); at;
             at = at.next_sibling("episode-num")) {
            if (std::string(at.attribute("system").value()) == "onscreen")
                p.episode = at.child_value();
        }
        for (at = programme.child("category"); at; at = at.next_sibling("category"))
            p.categories.push_back(at.child_value());
        out.push_back(std::move(p));
    }
}

}  // namespace bench
