// Texts of the UI plug-in's sheet assembly and its own items, in English (US).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

CVX_RESOURCE_TABLE(PluginCoreStrings, rc) {
  rc.Strings(0x0409, {
      {798, u"Color"},
      {813, u"Finishing"},
      {832, u"Paper/Quality"},
      {3058, u"<Automatic>"},
      {3322, u"Services"},
      {3324, u"Change Poster Options"},
      {4029, u"Output"},
      {4637, u"Change"},
      {4922, u"Roll 1"},
      {4923, u"Roll 2"},
      {4924, u"Name"},
      {4925, u"Type"},
      {4926, u"Width"},
      {4983, u"Custom Width"},
      {6039, u"Sheet"},
      {6040, u"Manual Feed"},
      {6041, u"Roll"},
  });
}
