// placeholder until the stand-in service lands
