# The fixture's features, lowest first, and the feature libraries each links.
set(ORVEX_FEATURE_ORDER common gis bridge tunnel)
set(ORVEX_FEATURE_LINKS_gis common)
set(ORVEX_FEATURE_LINKS_bridge common gis)
set(ORVEX_FEATURE_LINKS_tunnel common)
