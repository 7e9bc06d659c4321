# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE): the package's
# dates are the sources' date that the build was configured with.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KOLVO_SOURCE_DATE_EPOCH})
