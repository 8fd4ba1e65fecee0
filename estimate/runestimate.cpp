/*
 * Makes each line's done time a running maximum over answers and earlier lines.
 */
#include "runestimate.h"

void TRunEstimate::FillDone() {
  float latest = 0;
  for (size_t i = 0; i < m_done.size(); ++i) {
    latest = std::max({latest, m_done[i], m_answered[i]});
    m_done[i] = latest;
  }
}
