# The build steps of scripts/windows-libs, run in parallel by make with one pool of job slots
# that the steps' own makes share. The longest go first.
steps := icu openssl curl libsodium sqlite3 googletest argon2 httplib brotli

all: finish

finish: $(steps)

$(steps) finish:
	+@$(STEP) $@

.PHONY: all finish $(steps)
