#pragma once

namespace qm {

// State of one expansion call, handed to every handler. Values that are
// costly to fetch are kept here once found, so each is fetched at most once
// per call; a nested expansion has its own. Values cached for the life of a
// context live in the context instead.
struct call_state {
  // PTZ records (#x #y #z #Z, #p #P, #L)

  // sensor data, limits and optics records (#a #g #G #h, #l)

  // Any handler may format a value here before copying it; its contents do
  // not carry from one modifier to the next.
  char scratch[100];
};

}  // namespace qm
