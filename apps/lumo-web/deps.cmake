# Built only by the browser build (src/host/web/site.cmake).
set(LUMO_APP_SKIP ON)
