# Which layers each layer may use. The include check (run by CTest) and the
# configure-time check of each layer's link libraries both read this list.
# Test kits are for tests and benchmarks; no layer uses them.
set(MARROWICK_BASE_LAYERS platform cloud models access diagnostics store)
set(allowed_platform "")
set(allowed_cloud platform)
set(allowed_models platform cloud)
# The app's data tree and its access rules: where each document lives and
# who may touch it, used alike by the store, sharing, the functions and the
# server. The generic database below it names no tree of the app.
set(allowed_access platform cloud models)
set(allowed_diagnostics platform cloud models)
set(allowed_store platform cloud models access diagnostics)
set(allowed_smartinput ${MARROWICK_BASE_LAYERS})
set(allowed_account ${MARROWICK_BASE_LAYERS})
set(allowed_stats ${MARROWICK_BASE_LAYERS})
set(allowed_session ${MARROWICK_BASE_LAYERS} account)
set(allowed_sharing ${MARROWICK_BASE_LAYERS} account session)
set(allowed_updater platform cloud models diagnostics)
set(allowed_ui ${MARROWICK_BASE_LAYERS} smartinput account session sharing stats updater ui)
set(allowed_app ${MARROWICK_BASE_LAYERS} smartinput account session sharing stats updater ui app)
set(allowed_testkit platform cloud access testkit)
# The server program: the cloud services with the app's access rules and
# the sharing functions, and the diagnostics log; no screens.
# Only it links the PostgreSQL storage (mk_cloud_postgres, a part of cloud/).
set(allowed_server ${MARROWICK_BASE_LAYERS} account session sharing cloud_postgres)
set(MARROWICK_CHECKED_LAYERS platform cloud models access diagnostics store smartinput account session sharing stats updater ui app server testkit)
# The only layers that may use Qt Widgets.
set(MARROWICK_WIDGET_LAYERS ui app)
