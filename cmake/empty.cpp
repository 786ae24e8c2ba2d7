// Stands in for a subsystem that has no source of its own yet.
