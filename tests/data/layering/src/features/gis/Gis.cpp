// not a header
