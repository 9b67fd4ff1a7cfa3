// Keeps a folder that holds only headers a linkable library.
